// The one step of a sync that changes the working tree: moving the branch,
// the index and the files from the commit the sync started from to its
// result, with `git reset --keep` (it changes only the files that differ
// between the two, and refuses before it writes anything when one of them
// has changes of its own, or when it would write over a file git does not
// track).
//
// The move is written down first (`.git/penlore-sync-move`: the branch, both
// commits and what the sync kept). A process killed while it moves leaves
// that record, and the next commit or pull of any process finishes the
// story before it does anything else: when the branch still names the
// start, every file the move already changed is put back, while a file that
// differs from both (changed by the user since) stays as it is; when the
// branch names the result, the move is complete and what it kept is
// announced by that next sync. A complete move that kept versions leaves the
// record too, marked as such, until its own process has told the user
// (`forget_told_move`, or the next sync of that process): a process killed
// before it could tell has them told by the next one. A half-done move is
// never committed as this machine's own edit, and no copy it wrote goes
// unnamed.
//
// Runs on the calling thread; a record of a process that still runs, or of
// a move this process is making on another thread, is left alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sync/merge_conflicts.h"

namespace penlore {

inline constexpr const char* kMoveRecordFile = "penlore-sync-move";

struct TreeMove {
  bool moved = false;
  // Why git would not move (local changes in its way); nothing moved then.
  std::optional<std::string> refused;
};

// Moves HEAD's branch and the working tree from `from` (HEAD now) to `to`;
// `kept` is what the result kept, announced by the next sync should this
// process be killed before it can tell.
TreeMove move_working_tree(const std::filesystem::path& repo, const std::string& from,
                           const std::string& to, const MergeResolution& kept);

// Finishes a move that a process which is gone left behind (see above);
// what a completed move kept, to be announced, else nothing.
MergeResolution finish_interrupted_move(const std::filesystem::path& repo);

// Drops the record of a complete move of this process once what it kept
// has been told (the application does so when it quits).
void forget_told_move(const std::filesystem::path& repo);

}  // namespace penlore
