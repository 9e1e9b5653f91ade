// The one step of a sync that changes the working tree: moving the branch,
// the index and the files from the commit the sync started from to its
// result. Only the files that differ between the two change, and the move
// refuses before it writes anything when one of them has changes of its own
// here, or when it would write over a file git does not track (as `git
// reset --keep` would). Each file is written under a temporary name and
// renamed into place, so that a process killed at any write leaves every
// file whole, at its old version or its new one; then the index and the
// branch follow (index_and_branch.h).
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
// A change that no pull may write now (path_kinds.h: below a link to a
// folder or in a repository of its own, or where a path stands that no
// commit takes) waits (waiting_writes.h) until what held it is gone (the
// folder back, the link replaced), when the next commit or pull writes it;
// a file edited here meanwhile keeps its edit as a conflict copy beside it.
// What comes back is never taken for an edit by default: a file that is a
// version the history holds gets the change without a copy, and one the
// record of waiting changes no longer knows (lost with a `.git` restored or
// cleaned) is found by its mark in git's index and keeps both versions
// where they differ. A folder whose files the move removes gives way to a
// file or a link the result puts at its name.
//
// Runs on the calling thread; a record of a process that still runs, or of
// a move this process is making on another thread, is left alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/merge/merge_conflicts.h"
#include "sync/working_tree/move_record.h"

namespace penlore {

struct TreeMove {
  bool moved = false;
  // Why the move would not go (local changes in its way); nothing moved then.
  std::optional<std::string> refused;
  // The path of the local change in its way, when that was the cause.
  std::optional<std::string> in_the_way;
  // The paths the move wrote or removed, once it moved.
  std::vector<std::string> changed;
};

// Moves HEAD's branch and the working tree from `from` (HEAD now) to `to`;
// `kept` is what the result kept, announced by the next sync should this
// process be killed before it can tell.
TreeMove move_working_tree(const std::filesystem::path& repo, const std::string& from,
                           const std::string& to, const MergeResolution& kept);

// Finishes a move that a process which is gone left behind, and writes the
// changes that waited for a linked folder to come back (see above); what
// they kept, to be announced, else nothing.
MergeResolution finish_interrupted_move(const std::filesystem::path& repo);

// Tests: `hook` is called before each file a move, the undoing of one or
// the writing back of waiting changes writes or removes, and before each
// record and index the writing back writes; null for none.
void set_working_tree_move_hook(void (*hook)());

// Drops the record of a complete move of this process once what it kept
// has been told (the application does so when it quits).
void forget_told_move(const std::filesystem::path& repo);

}  // namespace penlore
