// Questions the desktop side asks of the repository: how far the local
// branch is ahead of or behind the remote, which branch HEAD is on, the
// remote's default branch and whether a branch exists there, and how many
// files the repository tracks and how large it is.
//
// The queries absorb network and parsing failures and fall back to weaker
// answers; only `remote_branch_exists` reports a failed git command. Each
// runs on the calling thread; only `unpushed_count_locked` (and through it
// the last phase of `ahead_behind`) takes the network lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <functional>
#include <optional>
#include <string>

#include "sync/git/git_runner.h"
#include "utils/result.h"

namespace penlore {

struct AheadBehind {
  uint64_t ahead = 0;   // commits on HEAD the remote reference lacks
  uint64_t behind = 0;  // commits on the remote reference HEAD lacks

  bool operator==(const AheadBehind&) const = default;
};

// (0, 0) without a configured remote (no git is run) or when nothing can be
// measured. Tries the upstream and the remote-tracking branches first, then
// ahead-only counts, then asks the remote itself.
AheadBehind ahead_behind(const std::filesystem::path& repo);

// `git rev-list --count <range>`; nothing when git fails or prints no number.
std::optional<uint64_t> rev_list_count(const std::filesystem::path& repo,
                                       const std::string& range);

// Local commits the remote branch does not have, found without
// remote-tracking references (asks the remote with ls-remote).
std::optional<uint64_t> unpushed_count(const std::filesystem::path& repo);
std::optional<uint64_t> unpushed_count_locked(const std::filesystem::path& repo);

// The short name of the branch HEAD points to ("HEAD" when detached);
// nothing on an unborn branch, an unreadable HEAD, or when `repo` is no
// repository.
std::optional<std::string> current_branch(const std::filesystem::path& repo);

// The repository has a remote-tracking branch origin/`branch`: a fetch or
// push of that branch has reached the remote at least once. Read through
// libgit2; no git process and no network.
bool has_remote_tracking_branch(const std::filesystem::path& repo, const std::string& branch);

// The remote's default branch from its symbolic HEAD, else the current
// branch, else "main".
std::string remote_default_branch(const std::filesystem::path& repo);

// Whether "origin" has a head named `branch`. A failed check is an error
// (git's message, or "remote branch check failed").
Result<bool> remote_branch_exists(const std::filesystem::path& repo, const std::string& branch);

// Files git tracks (a directory walk counting every regular file when git
// cannot answer).
uint64_t count_tracked_files(const std::filesystem::path& repo);

// Bytes of the tracked and untracked, not ignored, regular files (a
// directory walk when git cannot answer).
uint64_t tracked_files_size(const std::filesystem::path& repo);
// The size of a listed file (by its path as git lists it) when the caller
// knows it, without asking the file system; nothing otherwise.
using KnownSize = std::function<std::optional<uint64_t>(std::string_view)>;
// tracked_files_size taking the sizes `known_size` knows from it.
uint64_t tracked_files_size(const std::filesystem::path& repo, const KnownSize& known_size);

// Bytes of the object store from `git count-objects -v`, else
// `tracked_files_size`.
uint64_t repository_size(const std::filesystem::path& repo);

// Success when `branch` is a name git accepts as a branch (and cannot read
// as an option); else the error "'<branch>' is not a valid branch name".
Status check_branch_name(const std::string& branch);

}  // namespace penlore
