// Files whose arrival their producer announces with an event of its own: the
// clipboard watcher writes a clip and says so with `clipboard-saved`. The
// file watcher keeps the index current for such a file but does not announce
// it a second time as `files-changed`, so that a page hears of one clip once.
//
// A producer claims a path before it creates the file (or the folder) and
// seals the claim once the file is written whole. A change the file watcher
// sees at a claimed path is the producer's own while the claim is pending,
// or while the file on disk is still the one sealed (same device and inode;
// for a file also the same size and modification time). Anything else (a
// later edit, a replacement, a removal by someone else) is announced as
// usual and drops the claim. A removal the producer makes itself is claimed
// as a removal and covers the removal events of that path while it is gone.
//
// No clock decides: a claim lasts until the file differs from what was
// sealed. The table keeps the newest `kMaxAnnouncedFiles` claims; an older
// one dropped costs one more `files-changed`, never a lost one.
//
// Threading: every function may be called from any thread (the producer's
// and the file watcher's); one mutex guards the table.
#pragma once

#include <cstddef>
#include <filesystem>

namespace penlore {

inline constexpr std::size_t kMaxAnnouncedFiles = 256;

// The producer is about to create `path` (a file or a folder).
void claim_announced_file(const std::filesystem::path& path);
// `path` is written whole: the claim holds the file as it is now. A path that
// cannot be read any more is dropped.
void seal_announced_file(const std::filesystem::path& path);
// The creation failed: the claim goes.
void release_announced_file(const std::filesystem::path& path);
// The producer is about to remove `path`.
void claim_announced_removal(const std::filesystem::path& path);

// The file watcher's question for a change of `path` (`removed`: a removal
// or a move away): true when the change is the producer's own.
bool is_announced_change(const std::filesystem::path& path, bool removed);

// Tests: forgets every claim.
void clear_announced_files();

}  // namespace penlore
