// The last step of a working-tree move (working_tree_move.h): git's index
// and the branch follow the files to the move's result, as `git reset
// --mixed` would leave them, without reading again what the move wrote.
//
// The index takes the result's tree; an entry that did not change keeps the
// stat data it had, one the move wrote gets those of the file it put there
// (which holds that entry's blob), so that git's status trusts both without
// reading a file. The marks of changes that wait (waiting_writes.h) stay
// on the entries the move did not write. The index is written before the
// branch moves, and the branch moves only while it still names the start:
// a process killed in between leaves the branch at the start, which the
// next sync undoes (working_tree_move.h). Runs on the calling thread.
#pragma once

#include <git2.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "utils/result.h"

namespace penlore {

// Moves the index to commit `to` (whose tree is `to_tree`), with `written`
// (paths and the stat data of what the move put there), then the branch
// `branch` (a full reference name) from `from` to `to`; ORIG_HEAD names
// `from` afterwards, as after git's own reset.
Status move_index_and_branch(git_repository* objects, const std::string& branch,
                             const std::string& from, const std::string& to,
                             const std::string& to_tree,
                             const std::vector<std::pair<std::string, struct stat>>& written);

}  // namespace penlore
