// What a pull learns about the remote before anything moves: one fetch of
// the configured branch, and one decision (`admit_remote`) on whether and
// how the fetched commit may come into this data directory. The pull, the
// connection test's check and the setup's join all ask it.
//
// The refusals protect the user's data. A remote whose history shares no
// commit with the local one is another project's repository, another
// Penlore data directory, or this one's remote after someone rewrote its
// history: merging it would fill the data directory with foreign files or
// push the user's notes into a stranger's repository, so nothing is pulled
// or pushed, and the answer tells which it is. The one exception is
// adoption: a data directory that holds only what the setup wrote (and the
// notes that were in its folder then) takes the history of a remote that
// looks like a Penlore data directory (a new machine joining its user's
// remote). A remote that tracks something in the folders this machine keeps
// to itself (".metadata" and the others) is taken in without those
// entries.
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

// The refusals, one per cause: each says what happened, that nothing moved,
// and what the user can do without losing anything (README: "When Penlore
// refuses a remote").
inline constexpr const char* kAnotherProjectMessage =
    "The remote repository holds another project's history, not a Penlore folder: it shares no "
    "commit with the data in this Penlore folder, so nothing was pulled or pushed and nothing "
    "changed on either side. Choose an empty repository, or the one this data came from.";
inline constexpr const char* kAnotherPenloreHistoryMessage =
    "The remote repository holds another Penlore history: it shares no commit with the notes in "
    "this folder, so nothing was pulled or pushed and nothing changed on either side. To keep "
    "the two apart, choose an empty repository. To join them, move the .git folder out of the "
    "Penlore folder and run the setup again with this remote: the notes here are kept and merged "
    "onto its history (README: \"When Penlore refuses a remote\").";
inline constexpr const char* kRewrittenHistoryMessage =
    "The remote repository's history was rewritten since this computer last synced with it: it "
    "no longer holds the last commit synced here, so nothing was pulled or pushed and nothing "
    "changed on either side. To go on, move the .git folder out of the Penlore folder and run the "
    "setup again with this remote: the notes here are kept and merged onto its history (README: "
    "\"When Penlore refuses a remote\").";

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

// True when this sync (`SyncRunScope`) already fetched `branch` of
// `repo` and the tracking reference still holds what that fetch brought: a
// second pull of the same sync (after its commit) takes it instead of
// asking the remote again. A push that the remote then refuses, because it
// moved on meanwhile, is followed by a pull that fetches.
bool fetched_in_this_sync(const std::filesystem::path& repo, const std::string& branch);
// Makes the next pull of this sync fetch.
void forget_fetch_of_this_sync();
// True when this sync fetched `branch` (fetched_in_this_sync) and HEAD
// holds what that fetch brought: a pull of this sync would take nothing in.
bool holds_fetch_of_this_sync(const std::filesystem::path& repo, const std::string& branch);

enum class AdmissionKind {
  up_to_date,    // HEAD already holds the remote's commit
  fast_forward,  // the remote's commit holds HEAD
  merge,         // the histories share a commit
  adopt,         // unrelated, but only the setup's commits here and a Penlore remote there
  refused,       // see `RefusalCause`
};

enum class RefusalCause {
  another_project,          // unrelated, and no Penlore folder
  another_penlore_history,  // unrelated: another Penlore data directory
  rewritten,                // unrelated, and without the commit this computer synced last
};

// Whether, and how, a fetched remote commit may come into this data
// directory.
struct Admission {
  AdmissionKind kind = AdmissionKind::refused;
  // What to take in: the fetched commit, or a commit on top of it without
  // the remote's entries at this machine's local-only folders.
  std::string commit;
  // Those entries.
  std::vector<std::string> kept_local_folders;
  std::optional<RefusalCause> cause;
  // The refusal's words (one of the messages above).
  std::string refusal;
};

// Notes "origin"'s URL as the remote this computer has synced with (a fetch
// it took in, or a push that went through), so that a remote whose history
// was rewritten is told from another repository put in its place.
void remember_synced_remote(const std::filesystem::path& repo);

// Whether "origin" is the remote noted last.
bool synced_with_remote_before(const std::filesystem::path& repo);

// The one decision on a fetched `upstream` (a reference or commit).
// `previous` is what the tracking reference held before the fetch: the last
// remote commit this computer fetched or pushed. An error only when git
// cannot be asked.
Result<Admission> admit_remote(const std::filesystem::path& repo, const std::string& upstream,
                               const std::optional<std::string>& previous);

// `admit_remote` of what a fetch of `branch` brought into its tracking
// reference, which held `previous` before: the one road of every pull, the
// connection test's check and the setup's join. A refused history's
// reference is put back, so that nothing of it is left pointed at; with
// `look_only` the reference is put back whatever the decision.
Result<Admission> admit_fetched_branch(const std::filesystem::path& repo, const std::string& branch,
                                       const std::optional<std::string>& previous,
                                       bool look_only = false);

// True when the tree of `commit` looks like a Penlore data directory: its
// `.gitignore` keeps ".metadata/" out, or it holds two of the layout's
// top-level folders.
bool looks_like_penlore_tree(const std::filesystem::path& repo, const std::string& commit);

// True when every commit reachable from HEAD is one the setup or the
// connection test makes (or there is none).
bool holds_only_setup_commits(const std::filesystem::path& repo);

// For a remote that lacks the configured branch: nothing when pushing the
// branch there is safe (the remote is empty, or its default branch may be
// taken in), else the admission that refuses it.
std::optional<Admission> refusal_for_new_branch(const std::filesystem::path& repo);

}  // namespace penlore
