// Commit and sync: local commits through libgit2, pull with fallbacks and
// push with retries through the git runner, and the locked entry points.
//
// Only failures of the local repository are errors. Network and remote
// trouble never is: a pull that cannot complete reports that nothing was
// pulled, a failed push reports a user message. Every commit, pull and push
// reads the repository's state first (repository_state.h): an operation the
// user's git left stopped (a rebase, a merge, a cherry-pick …) is refused
// with its way out, never aborted or committed; what a cut left with nobody
// at work is settled. A run never loses the local commit, and pushes
// nothing its own commit would not take (outgoing_commits.h). Every
// decision is written as one "[penlore] " line to standard error.
//
// Every operation runs on the calling thread; the *_locked forms hold the
// network lock (sync/git/network_lock.h) for their whole run.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/commit/commit_filter.h"
#include "sync/commit/staging.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_runner.h"
#include "sync/merge/merge_conflicts.h"
#include "sync/remote/remote_integration.h"
#include "utils/result.h"

namespace penlore {

// What a pull did.
struct PullResult {
  // The remote's changes came in (or were already here).
  bool pulled = false;
  // The pull moved HEAD: files of the working tree may have changed.
  bool changed = false;
  // What the pull kept that the remote-wins merge would have cost, and the
  // local-only folders it kept (merge_conflicts.h).
  MergeResolution kept;
  // Why the sync must stop before anything moves: a state the user's git
  // left (repository_state.h), or the remote holds another history
  // (remote_history.h); or why the remote's changes could not be taken in
  // (a cause on this computer, git_errors.h, else the failure itself).
  // Nothing was pulled and nothing may be pushed.
  std::optional<std::string> refusal;
  // The refusal is a state of the data folder's own repository, told in the
  // log already: a commit would meet it and refuse alike.
  bool refused_by_state = false;
  // An index that could not be read was rebuilt (repository_state.h).
  bool repaired = false;
  // git's words when the remote could not be reached or stopped answering:
  // a push would wait for the same silent server again, so none is tried.
  std::optional<std::string> network_error;
  // The pull took the fetch an earlier pull of the same sync made
  // (remote_history.h) instead of asking the remote again.
  bool fetch_reused = false;
  // A change made here since the commit stood where the merge changes
  // files (its path): nothing moved (remote_integration.h).
  std::optional<std::string> postponed;
  // The paths of the working tree the pull's move wrote or removed, for the
  // index (Integration::changed_paths). What settling an earlier sync wrote
  // back is not among them: a look at every file finds it.
  std::vector<std::string> changed_paths;
};

struct SyncOutcome {
  // The user message of the last failed push attempt (or of the fetch that
  // could not reach the remote); absent without a remote, without a push,
  // or after a successful push.
  std::optional<std::string> push_error;
  // This run created a new commit.
  bool committed = false;
  // The push succeeded or the remote was already up to date.
  bool pushed = false;
  // What this run's pull kept (PullResult).
  MergeResolution kept;
  // This run's pull moved HEAD: files of the working tree may have changed.
  bool pulled_changes = false;
  // The paths its pulls wrote or removed (PullResult::changed_paths).
  std::vector<std::string> pulled_paths;
  // The pull refused (PullResult): nothing was pulled or pushed. Or a
  // commit to push holds what the sync never commits (outgoing_commits.h):
  // nothing was pushed.
  std::optional<std::string> refusal;
  // The push sent commits; false when the remote already had them all.
  bool sent = false;
  // Changed files the commit left out (commit_filter.h), by path.
  std::vector<LeftOutFile> left_out;
  // Saves made here while the sync ran kept standing where the remote's
  // changes go (PullResult): committed, neither merged nor pushed.
  std::optional<std::string> postponed;
  // What the last commit of the run saw where it compared every file
  // (CommitScope::every_file), for the search index's refresh to take
  // instead of walking the folder again.
  WorkingTreeLook look;
};

// The answer to `SyncOutcome::postponed`.
std::string postponed_sync_message(const std::string& path);

struct PushOutcome {
  bool pushed = false;
  // The user message when `pushed` is false.
  std::optional<std::string> error;
  // Commits went to the remote (git did not answer "Everything up-to-date").
  bool sent = false;
};

// What the pull before an automatic cycle did.
struct PullReport {
  std::optional<std::string> pull_message;
  // A state nobody was at work in was settled (PullResult::repaired).
  bool recovered = false;
  bool pulled = false;
  // What the pull kept (PullResult).
  MergeResolution kept;
  std::optional<std::string> refusal;
};

inline constexpr const char* kPullDidNotComplete =
    "pull did not complete; continuing with local data";

// Stages every change (ignored files and the local-only folders excepted,
// local_only_paths.h; a file that vanishes meanwhile counts as deleted) and
// commits it as "Penlore" with `message`; nothing is committed when the tree
// did not change. A file the contained reader refuses (a second hard link,
// larger than its limit, one this user may not read, a note with conflict
// markers git left in it) is not staged but named in `left_out`. A state
// the user's git left (repository_state.h: a stopped rebase or merge,
// conflicts in the index, a HEAD that names no branch …) is an error that
// says so and how to end it; nothing is staged.
Result<SyncOutcome> commit_all(const std::filesystem::path& repo, const std::string& message,
                               CommitScope scope = CommitScope::watched_paths);

// `commit_all`, then, with a remote configured, pull and push. A
// config.toml that cannot be read fails the run after the commit
// (`check_repo_config`).
Result<SyncOutcome> commit_and_sync(const std::filesystem::path& repo, const std::string& message,
                                    CommitScope scope = CommitScope::watched_paths);
Result<SyncOutcome> commit_and_sync_locked(const std::filesystem::path& repo,
                                           const std::string& message,
                                           CommitScope scope = CommitScope::watched_paths);

// Pulls the configured branch from "origin": one fetch, the checks of
// remote_history.h, then a rebase, a merge, and a merge that takes the
// remote's side of every conflict (remote_integration.h), with what the
// pull kept: each local version that the merge taking the remote's side
// overrides is saved as a conflict copy and committed with the merge; a
// note deleted on one side and edited on the other stays, edited
// (merge_conflicts.h). A state the user's git left (repository_state.h) is
// a refusal, before anything is fetched.
PullResult pull_with_report(const std::filesystem::path& repo);
PullResult pull_with_report_locked(const std::filesystem::path& repo);

// Asks the remote before anything is written for it: why a sync with it
// must not go on (a state of the user's git, repository_state.h; the
// remote's history, remote_history.h), or nothing when it may, or when the
// remote cannot be asked (the sync itself then reports that). Fetches the
// configured branch under the network lock; a refused history's tracking
// reference is put back.
std::optional<std::string> remote_refusal_locked(const std::filesystem::path& repo);

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

// Pushes HEAD to the configured branch of "origin"; transient failures are
// retried after 500, 1500 and 3500 ms (at most 4 attempts). `sleep` stands
// in for the waits (tests).
PushOutcome push_with_retries(const std::filesystem::path& repo);
PushOutcome push_with_retries(const std::filesystem::path& repo, const SleepFunction& sleep);

// One push attempt of HEAD to `branch`, unless a commit it would send holds
// what the sync never commits (outgoing_commits.h).
PushOutcome push_branch(const std::filesystem::path& repo, const std::string& branch);

// The pull step of the automatic capture cycle: pulls when a remote is
// configured (which settles or refuses the repository's state first).
PullReport pre_sync_pull(const std::filesystem::path& repo);

}  // namespace penlore
