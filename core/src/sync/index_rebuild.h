// The rebuild of an index that cannot be read (repository_state.h): a fresh
// index of HEAD's tree is written beside it (`index.penlore-rebuilt`,
// through libgit2's lock file `index.penlore-rebuilt.lock`), made durable
// and renamed over it, so that a process killed, or a power cut, at any
// moment leaves the damaged index or the fresh one, each whole.
//
// The rebuild is written down first (`.git/penlore-index-rebuild`: the
// process at work), so that what a process killed meanwhile left is known
// as the sync's own and removed by the next sync before it rebuilds again
// (`settle_cut_off_rebuild`); a rebuild of a process still at work is left
// alone. Runs on the calling thread; rebuilds of one process run one at a
// time.
#pragma once

#include <filesystem>

#include "utils/result.h"

namespace penlore {

inline constexpr const char* kIndexRebuildRecordFile = "penlore-index-rebuild";

// Writes a fresh index of HEAD's tree of `repo` over the index in `git_dir`.
Status rebuild_index_of_head(const std::filesystem::path& repo,
                             const std::filesystem::path& git_dir);

// Removes what a rebuild cut off left in `git_dir`, by its record. True
// when no rebuild stands there now (none was, or its process is gone and
// what it left was removed); false while a process at work rebuilds.
bool settle_cut_off_rebuild(const std::filesystem::path& git_dir);

}  // namespace penlore
