// Every state git or a person can leave the data folder's repository in, one
// row each: whose the state is and what a sync does about it. Every commit,
// pull and push reads the table before it stages, fetches or pushes anything.
//
// The user's git is the user's. The sync runs no rebase, merge, cherry-pick,
// revert, `am` or bisect of its own (its merges are made in git's object
// database, remote_integration.h), so where git's files say one of these
// stopped, a person started it: the sync never aborts, continues or commits
// it. It refuses, with the cause and the way out in git's own words, and what
// was written in the folder stays there. The one operation the sync starts
// that can stop half-way is its own move of the working tree
// (working_tree_move.h), known by the record it writes before it starts; that
// it finishes or undoes. What a cut left behind with nobody at work (an index
// a power cut emptied, the lock file of a git that was killed) is settled.
//
// The reading costs a few stat calls and two reads of a few bytes (HEAD, the
// index's header), no git process. Conflicts git left in the index with no
// operation named (a `git stash pop`) can only be told from the index
// itself, whose reading costs tenths of a second at 100,000 notes: they
// are read where the index is read anyway. The commit refuses them
// (`unmerged_refusal`); a pull moves nothing while they stand
// (working_tree_move.h), and the commit of its sync says why.
#pragma once

#include <git2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/merge/merge_conflicts.h"

namespace penlore {

enum class RepoState {
  rebase_stopped,          // .git/rebase-merge: `git rebase` (its default backend)
  rebase_apply_stopped,    // .git/rebase-apply: `git rebase --apply`
  am_stopped,              // .git/rebase-apply/applying: `git am`
  merge_stopped,           // .git/MERGE_HEAD
  cherry_pick_stopped,     // .git/CHERRY_PICK_HEAD, or a sequence of picks
  revert_stopped,          // .git/REVERT_HEAD, or a sequence of reverts
  bisecting,               // .git/BISECT_LOG
  git_at_work,             // .git/index.lock while a git process works in the folder
  detached_head,           // HEAD names a commit, no branch
  damaged_repository,      // an empty object file, a broken reference (repository_damage.h)
  damaged_index,           // .git/index empty, or not an index at all
  unmerged_entries,        // conflicts in the index that no operation names
  stale_index_lock,        // .git/index.lock of a git that was killed
  interrupted_move,        // .git/penlore-sync-move: the sync's own move, cut off
  interrupted_index_rebuild,  // .git/penlore-index-rebuild: the sync's own rebuild, cut off
  // Not a state: how many there are (the table is sized by it).
  count,
};

// Whose the state is.
enum class StateOwner {
  user,    // a person's git command: never aborted, continued or committed
  nobody,  // left by a cut (power, a killed process) with nobody at work
  sync,    // the sync's own operation, known by its record
};

// What a sync does where it finds the state.
enum class StateAction {
  refuse,             // nothing is staged, fetched or pushed; the answer says why and what to do
  settle_lock,        // the stale lock rules (stale_locks.h) remove it
  rebuild_index,      // rebuilt from HEAD, the working tree left as it is, and said once
  finish_own,         // finished or undone by its record
};

struct RepoStateRow {
  RepoState state;
  // What it is, for the log.
  std::string_view what;
  StateOwner owner;
  StateAction action;
  // The answer of a refusal: "{folder}" is the data folder, "{paths}" the
  // paths concerned; empty for the states the sync settles.
  std::string_view answer;
};

const RepoStateRow& repo_state_row(RepoState state);

// The states of the user's `repo` found now, by stat calls alone, in the
// table's order; `unmerged_entries` is never among them (see above).
std::vector<RepoState> read_repo_states(const std::filesystem::path& repo);

// The answer of the first of the user's states `repo` stands in (the
// table's order; conflicts in the index aside); nothing when it stands in
// none. Changes nothing.
std::optional<std::string> user_state_refusal(const std::filesystem::path& repo);

// What settling the states of `repo` came to.
struct SettledState {
  // Why nothing may be staged, fetched or pushed: the first user's state.
  std::optional<std::string> refusal;
  // A state of nobody's was settled (the index rebuilt).
  bool repaired = false;
  // What the sync's own move, finished now, kept (working_tree_move.h).
  MergeResolution kept;
};

// Reads the table's states of `repo` and acts by their rows, in order: the
// first user's state refuses before anything else is done. The caller has
// run the stale lock rules (commit_sync.h) first.
SettledState settle_repo_state(const std::filesystem::path& repo);

// The answer of `unmerged_entries` when `index` (read from `repo`) holds a
// conflict's stages; nothing otherwise.
std::optional<std::string> unmerged_refusal(const std::filesystem::path& repo, git_index* index);

// Rebuilds the index of `repo` from HEAD's tree, leaving the working tree as
// it is, when it cannot be read; true when it did. Said once, in the log
// and in a sync log.
bool rebuild_damaged_index(const std::filesystem::path& repo);

}  // namespace penlore
