// Taking an admitted remote commit in (remote_history.h decides whether it
// may come): the strategies of a pull, each built in git's object database,
// then one move of the working tree to the result (working_tree_move.h).
//
// - Up to date: nothing to do. Fast-forward: the working tree moves to it.
// - Merge, tried in order: the local commits replayed on the remote's (a
//   rebase); a merge; the merge that takes the remote's side where the two
//   cannot both stay (remote_wins_merge.h). A strategy that meets a conflict,
//   or whose result does not carry every version either side wrote since
//   their common commit (carried_versions.h), or holds conflict markers,
//   gives way to the next; the last one keeps what it could not merge as
//   conflict copies, and where its result would still hold markers, takes
//   the remote's version of that file and keeps this machine's as a copy.
// - Adopt (a new computer whose folder holds only the setup, and the notes
//   that were in its folder before): the remote's history with one commit
//   on top that adds this folder's files, where a name is taken a conflict
//   copy; the old commit stays under refs/penlore/backup/.
//
// No result ever holds a conflict-marker line that neither side's version
// of that file had. Runs git in the data directory on the calling thread;
// the caller holds the network lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/merge/merge_conflicts.h"
#include "sync/remote/remote_history.h"

namespace penlore {

// The message of the merge that takes the remote's side.
inline constexpr const char* kTheirsMergeMessage = "auto: merge remote (theirs)";

struct Integration {
  // The remote's changes are in HEAD now (or were already).
  bool pulled = false;
  // A local change stood where the result changes files (its path): nothing
  // moved, and a commit of it lets the next pull go on.
  std::optional<std::string> postponed;
  MergeResolution kept;
  // Why nothing was taken in, when it was not.
  std::optional<std::string> failure;
  // The paths of the working tree it wrote or removed (none listed where
  // git took a first commit into an unborn branch).
  std::vector<std::string> changed_paths;
};

// `branch` names the merge commit ("Merge remote-tracking branch
// 'origin/<branch>'"); `adopt_message` is the message of the commit that
// adds this folder's files on top of an adopted history.
Integration integrate_remote(const std::filesystem::path& repo, const Admission& admission,
                             const std::string& branch, const std::string& adopt_message);

}  // namespace penlore
