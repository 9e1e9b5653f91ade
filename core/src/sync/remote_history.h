// What a pull learns about the remote before anything moves: one fetch of
// the configured branch, whether the local and the remote histories share a
// commit, and whether the remote's tree may come into this data directory.
//
// Two refusals protect the user's data. A remote whose history shares no
// commit with the local one is another project's repository, or another
// Penlore data directory: merging it would fill the data directory with
// foreign files and push the user's notes into a stranger's repository, so
// nothing is pulled or pushed. The one exception is adoption: a data
// directory that holds only what the setup wrote takes the history of a
// remote that looks like a Penlore data directory (a new machine joining
// its user's remote). And a remote that tracks something where this machine
// keeps a folder of its own (the ignore rules keep it local) must not
// replace or overwrite it: git treats ignored files as disposable.
//
// Every operation runs git in the data directory on the calling thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

// The commit subjects of the setup and of the connection test: a local
// history made of these holds none of the user's data.
inline constexpr const char* kSetupCommitMessage = "init: penlore";
inline constexpr const char* kSetupReapplyCommitMessage = "init: penlore setup";
inline constexpr const char* kSyncTestCommitMessage = "test: sync connection test";
inline constexpr const char* kSyncTestCleanupCommitMessage = "test: cleanup sync test";

// The answer when the histories share no commit.
inline constexpr const char* kForeignHistoryMessage =
    "The remote repository holds another history: it shares no commit with the data in this "
    "Penlore folder, so nothing was pulled or pushed. Choose an empty repository, or the one "
    "this data came from.";

enum class FetchStatus {
  fetched,    // the remote's branch is in refs/remotes/origin/<branch>
  no_branch,  // the remote has no such branch (an empty remote, a new branch)
  network,    // the remote could not be reached or stopped answering
  failed,     // any other failure (authentication, no repository there)
};

struct FetchResult {
  FetchStatus status = FetchStatus::failed;
  // git's error output, or the runner's error.
  std::string detail;
  // The tracking reference's commit before the fetch; nothing when there
  // was none.
  std::optional<std::string> previous;
};

// The tracking reference a fetch of `branch` fills.
std::string remote_tracking_ref(const std::string& branch);

// The commit a reference names; nothing when there is no such reference.
std::optional<std::string> ref_commit(const std::filesystem::path& repo, const std::string& ref);

// `git fetch origin +refs/heads/<branch>:refs/remotes/origin/<branch>`.
FetchResult fetch_remote_branch(const std::filesystem::path& repo, const std::string& branch);

// True when this sync (`SyncDeadlineScope`) already fetched `branch` of
// `repo` and the tracking reference still holds what that fetch brought: a
// second pull of the same sync (after its commit) takes it instead of
// asking the remote again. A push that the remote then refuses, because it
// moved on meanwhile, is followed by a pull that fetches.
bool fetched_in_this_sync(const std::filesystem::path& repo, const std::string& branch);
// Makes the next pull of this sync fetch.
void forget_fetch_of_this_sync();

// Puts the tracking reference of `branch` back to `previous` (removes it
// when there was none): after a refusal, nothing of the refused history is
// left pointed at.
void restore_tracking_ref(const std::filesystem::path& repo, const std::string& branch,
                          const std::optional<std::string>& previous);

enum class HistoryJoin {
  up_to_date,  // HEAD already holds the remote's commit
  related,     // the histories share a commit
  adopt,       // unrelated, but only the setup's commits here and a Penlore remote there
  refuse,      // unrelated: another project's repository or another user's data
};

// How the local HEAD and the fetched `upstream` may be joined.
HistoryJoin join_of_histories(const std::filesystem::path& repo, const std::string& upstream);

// True when the tree of `commit` looks like a Penlore data directory: its
// `.gitignore` keeps ".metadata/" out, or it holds two of the layout's
// top-level folders.
bool looks_like_penlore_tree(const std::filesystem::path& repo, const std::string& commit);

// True when every commit reachable from HEAD is one the setup or the
// connection test makes (or there is none).
bool holds_only_setup_commits(const std::filesystem::path& repo);

// The commit to merge instead of `upstream`, and what was kept local.
struct GuardedUpstream {
  std::string commit;
  // The remote's entries at this machine's local-only folders, left out.
  std::vector<std::string> kept_local_folders;
  // Set when the remote would replace or overwrite a folder that this
  // machine's own ignore rules keep local: the pull must not go on.
  std::optional<std::string> refusal;
};

// For a remote that lacks the configured branch: nothing when pushing the
// branch there is safe (the remote is empty, or its default branch shares
// history with HEAD or may be adopted), else the refusal.
std::optional<std::string> refusal_for_new_branch(const std::filesystem::path& repo);

// Makes `upstream` safe to merge. Entries at the local-only folders
// (".metadata", ".ssh", ".backups", "editor-anonymous") are never merged:
// when the remote tracks any, a commit on top of `upstream` that removes
// them is made (no reference moves) and returned instead, so that the merge
// leaves the local folders alone and the push takes the entries out of the
// remote. A change of the remote that would replace a folder ignored here
// by a file or a link, or overwrite a file in it, is refused.
Result<GuardedUpstream> guard_local_folders(const std::filesystem::path& repo,
                                            const std::string& upstream);

}  // namespace penlore
