// Owned libgit2 handles and the library's error text.
//
// Every libgit2 object the core holds lives in one of these, so nothing is
// freed by hand. `git2_init` must run before any libgit2 call; it is cheap
// after the first time and safe from any thread.
#pragma once

#include <git2.h>

#include <memory>
#include <optional>
#include <string>

#include "utils/result.h"

namespace penlore {

// Initialises libgit2 once for the life of the process (never shut down:
// other threads may still hold handles at exit), flushing what it writes
// into a repository's folder.
void git2_init();

template <typename T, void (*Free)(T*)>
struct Git2Deleter {
  void operator()(T* handle) const { Free(handle); }
};

using GitRepositoryPtr =
    std::unique_ptr<git_repository, Git2Deleter<git_repository, git_repository_free>>;
using GitIndexPtr = std::unique_ptr<git_index, Git2Deleter<git_index, git_index_free>>;
using GitTreePtr = std::unique_ptr<git_tree, Git2Deleter<git_tree, git_tree_free>>;
using GitCommitPtr = std::unique_ptr<git_commit, Git2Deleter<git_commit, git_commit_free>>;
using GitSignaturePtr =
    std::unique_ptr<git_signature, Git2Deleter<git_signature, git_signature_free>>;
using GitReferencePtr =
    std::unique_ptr<git_reference, Git2Deleter<git_reference, git_reference_free>>;
using GitObjectPtr = std::unique_ptr<git_object, Git2Deleter<git_object, git_object_free>>;
using GitRemotePtr = std::unique_ptr<git_remote, Git2Deleter<git_remote, git_remote_free>>;
using GitConfigPtr = std::unique_ptr<git_config, Git2Deleter<git_config, git_config_free>>;
using GitRevwalkPtr = std::unique_ptr<git_revwalk, Git2Deleter<git_revwalk, git_revwalk_free>>;
using GitDiffPtr = std::unique_ptr<git_diff, Git2Deleter<git_diff, git_diff_free>>;
using GitBlobPtr = std::unique_ptr<git_blob, Git2Deleter<git_blob, git_blob_free>>;
using GitOdbPtr = std::unique_ptr<git_odb, Git2Deleter<git_odb, git_odb_free>>;
using GitTreeEntryPtr =
    std::unique_ptr<git_tree_entry, Git2Deleter<git_tree_entry, git_tree_entry_free>>;

// The message of the last libgit2 failure on this thread, for the return
// code `code` of the call that failed.
Error git2_error(int code);

// Opens the repository at `path` (no search upward).
Result<GitRepositoryPtr> git2_open(const std::string& path);

// The string value of `key` in git's configuration as git in `repo` sees it
// (the repository's, the user's and the system's files; only the latter two
// when `repo` holds no repository); nothing when unset or empty. Read in
// the process, without starting git.
std::optional<std::string> git2_config_string(const std::string& repo, const char* key);

}  // namespace penlore
