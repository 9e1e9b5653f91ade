// What the remote-wins merge would cost, kept instead: every local version
// of a conflicting file that the merge overrides is saved beside the file as
// a conflict copy, and a note deleted on one side and edited on the other is
// kept, edited, rather than leaving the merge unfinished. Both are committed
// with the merge and named in the sync's answer.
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

struct MergeResolution {
  // Repository-relative paths of the conflict copies written.
  std::vector<std::string> conflict_copies;
  std::vector<KeptNote> kept_notes;
};

// The paths with unmerged entries in the index, each once.
std::vector<std::string> unmerged_paths(const std::filesystem::path& repo);

// Tracked files deleted in the working tree whose deletion is not staged. A
// merge that changes such a file writes it back without a word, undoing the
// deletion, so the pull waits for the commit that records it.
std::vector<std::string> uncommitted_deletions(const std::filesystem::path& repo);

// `<name>.conflict-<yyyymmddThhmmss>-<host><ext>` beside `rel_path`: the
// local time stamp and the short host name of this machine.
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
// another name.
std::optional<std::string> conflict_copy_original(std::string_view copy_path);

// This machine's host name up to its first '.', reduced to letters, digits,
// '-' and '_' ("host" when nothing is left).
std::string short_host_name();

// Completes a remote-wins merge that git stopped before committing: what is
// still unmerged is resolved (the remote's side where both sides have the
// file, the edited side of an edit/delete, both names of a rename/rename),
// the local version of each path in `conflicted` that differs from the
// merged file is saved as a conflict copy (a Markdown one titled as such,
// `mark_conflict_copy`), and the merge is committed with
// `message`.
Result<MergeResolution> finish_remote_wins_merge(const std::filesystem::path& repo,
                                                 const std::vector<std::string>& conflicted,
                                                 const std::string& message);

// "kept 2 local versions as conflict copies: a, b" and one part per kept
// note, joined by "; "; empty when there is nothing to tell.
std::string conflict_summary(const std::vector<std::string>& conflict_copies,
                             const std::vector<KeptNote>& kept_notes);

}  // namespace penlore
