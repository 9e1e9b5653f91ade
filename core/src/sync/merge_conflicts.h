// What the remote-wins merge would cost, kept instead.
//
// The last strategy of a pull merges with every conflict resolved in favour
// of the remote. Before that merge the failed plain merge is read: the
// local version of each conflicting path (git's "ours" stage, which follows
// renames, so an edit made here to a file the other machine renamed is
// found under the new name). After it, every local version that the merged
// tree does not hold is saved beside its file as a conflict copy, whatever
// the kind of conflict: both sides edited, added, renamed or deleted, a file
// replaced by a folder or a link, binary files. A note deleted on one side
// and edited on the other is kept, edited. Where git moved one side aside
// under a "~<side>" name (a file against a folder, a file against a link)
// that side becomes a conflict copy too. An image's copy gets its own
// companion note linking the copy. Everything is committed with the merge
// and named in the sync's answer, so that nothing typed on either machine
// is left only in history.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

// A note that one side deleted and the other edited; it stays, edited.
struct KeptNote {
  std::string path;
  bool edited_here = false;  // else deleted here and edited on another machine
  bool operator==(const KeptNote&) const = default;
};

// What one or more pulls kept beside the remote's changes.
struct MergeResolution {
  // Repository-relative paths of the copies of this machine's versions.
  std::vector<std::string> conflict_copies;
  // Copies of the other machine's versions, where git kept this machine's
  // at the name (a folder here against a file there).
  std::vector<std::string> other_copies;
  std::vector<KeptNote> kept_notes;
  // Entries the remote tracks where this machine keeps a local-only folder
  // (".metadata", drafts, backups): left out of the merge, the folder kept.
  std::vector<std::string> kept_local_folders;

  bool empty() const {
    return conflict_copies.empty() && other_copies.empty() && kept_notes.empty() &&
           kept_local_folders.empty();
  }
  // Adds what `later` kept after what this one holds.
  void append(const MergeResolution& later);
  bool operator==(const MergeResolution&) const = default;
};

// The local side of one conflicting path, as a failed merge left it in the
// index: the blob of git's "ours" stage.
struct LocalSide {
  std::string path;
  std::string mode;  // "100644", "100755", "120000" (a link), "160000"
  std::string blob;
};

// The paths with unmerged entries in the index, each once.
std::vector<std::string> unmerged_paths(const std::filesystem::path& repo);

// The "ours" stage of every unmerged path of a merge that stopped.
std::vector<LocalSide> local_sides_of_conflicts(const std::filesystem::path& repo);

// Tracked files deleted in the working tree whose deletion is not staged. A
// merge that changes such a file writes it back without a word, undoing the
// deletion, so the pull waits for the commit that records it.
std::vector<std::string> uncommitted_deletions(const std::filesystem::path& repo);

// `<name>.conflict-<yyyymmddThhmmss>-<host><ext>` beside `rel_path`: the
// local time stamp and the short host name of this machine (or "remote" for
// the other side's copy).
std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host);

// "<title> (conflict copy, <host>, <time>)".
std::string conflict_copy_title(std::string_view title, std::string_view host,
                                std::string_view time);

// The text of a Markdown conflict copy of `original_path`: its front matter
// gets the conflict copy title (from the `title` value, else the title the
// lists derive) and `conflict_copy_of` with `original_path`; the body is
// left as it is. A text without front matter gets one.
std::string mark_conflict_copy(std::string_view text, std::string_view original_path,
                               std::string_view host, std::string_view time);

// The path a name of `conflict_copy_path` was made from; nothing for
// another name. Everything after the host is the original's extension
// (".png.md" for a companion note's copy).
std::optional<std::string> conflict_copy_original(std::string_view copy_path);

// This machine's host name up to its first '.', reduced to letters, digits,
// '-' and '_' ("host" when nothing is left).
std::string short_host_name();

// Completes a remote-wins merge that git stopped before committing: what is
// still unmerged is resolved (the remote's side where both sides have the
// file, the edited side of an edit/delete, both names of a rename/rename),
// every local version in `local_sides` (and in the unmerged entries now)
// that the merged tree does not hold is saved as a conflict copy (a
// Markdown one titled as such, `mark_conflict_copy`), a side git moved aside
// under a "~" name becomes a copy, and the merge is committed with
// `message`.
Result<MergeResolution> finish_remote_wins_merge(const std::filesystem::path& repo,
                                                 const std::vector<LocalSide>& local_sides,
                                                 const std::string& message);

// "kept 2 local versions as conflict copies: a, b", one part per kept note,
// per copy of the other machine's version and per local-only folder kept,
// joined by "; "; empty when there is nothing to tell.
std::string conflict_summary(const MergeResolution& kept);

}  // namespace penlore
