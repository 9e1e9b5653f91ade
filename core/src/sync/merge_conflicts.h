// What the remote-wins merge would cost, kept instead: every local version
// of a conflicting file that the merge overrides is saved beside the file as
// a conflict copy, and a note deleted on one side and edited on the other is
// kept, edited, rather than leaving the merge unfinished. Both are committed
// with the merge and named in the sync's answer.
#pragma once

#include <filesystem>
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

// `<name>.conflict-<yyyymmddThhmmss>-<host><ext>` beside `rel_path`: the
// local time stamp and the short host name of this machine.
std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host);

// This machine's host name up to its first '.', reduced to letters, digits,
// '-' and '_' ("host" when nothing is left).
std::string short_host_name();

// Completes a remote-wins merge that git stopped before committing: what is
// still unmerged is resolved (the remote's side where both sides have the
// file, the edited side of an edit/delete, both names of a rename/rename),
// the local version of each path in `conflicted` that differs from the
// merged file is saved as a conflict copy, and the merge is committed with
// `message`.
Result<MergeResolution> finish_remote_wins_merge(const std::filesystem::path& repo,
                                                 const std::vector<std::string>& conflicted,
                                                 const std::string& message);

// "kept 2 local versions as conflict copies: a, b" and one part per kept
// note, joined by "; "; empty when there is nothing to tell.
std::string conflict_summary(const std::vector<std::string>& conflict_copies,
                             const std::vector<KeptNote>& kept_notes);

}  // namespace penlore
