// Lock files that git leaves behind when it is killed while writing: a
// leftover `.git/index.lock` or `refs/heads/<branch>.lock` would make every
// later git step fail with "File exists" for good.
//
// A lock file is removed only when no git process works in the repository,
// and either no local commit is under way (nobody holds the commit lock,
// network_lock.h: a commit killed mid-way leaves its lock file behind) or
// the file is older than a minute.
#pragma once

#include <chrono>
#include <filesystem>

namespace penlore {

inline constexpr std::chrono::seconds kStaleLockAge{60};

// Removes git's stale lock files in `repo` (the index, HEAD, the packed and
// loose references, the config); each removal is logged. With
// `commit_lock_held` the caller holds the commit lock itself; otherwise it
// is tried here. The number removed.
size_t clear_stale_git_locks(const std::filesystem::path& repo, bool commit_lock_held = false);

// True when a process named "git" has its working folder in `repo`.
bool git_process_running_in(const std::filesystem::path& repo);

// True when a git of another program than this one (none this process or
// its children started) runs a command in `repo` that may change its HEAD,
// index or files: a `git commit` waiting for its editor, a rebase, a merge.
// One that only reads (a status, a log, a fetch, as an editor's git view
// runs them every few seconds) is no such git. Reads /proc.
bool git_changing_repository_in(const std::filesystem::path& repo);

}  // namespace penlore
