// Setting the repository up: create or open it with its "origin" remote,
// rename and track the branch, the fetch of the setup wizard's first sync
// with an existing remote, and the backup reference of a replaced commit.
//
// Branch names come from the user; a name git would not accept as a branch
// (or that would read as an option) is refused before any git run. All
// operations run on the calling thread without the network lock.
#pragma once

#include <filesystem>
#include <string>

#include "sync/git/git2_handles.h"
#include "sync/git/git_runner.h"
#include "utils/result.h"

namespace penlore {

// Opens the repository in `dir` (pointing "origin" at `remote_url` when one
// is given), or creates it with HEAD on an unborn "main" and "origin" set.
Result<GitRepositoryPtr> init_repository(const std::filesystem::path& dir,
                                         const std::string& remote_url);

// Renames the current branch to `branch` and sets its upstream to
// "origin/<branch>". Best effort: every outcome is ignored.
void set_upstream_tracking(const std::filesystem::path& repo, const std::string& branch);

// `git fetch origin <branch>:refs/remotes/origin/<branch>`; the caller judges
// the exit code. Errors: the branch name, or git could not run.
Result<GitOutput> fetch_branch(const std::filesystem::path& repo, const std::string& branch);

// Keeps `commit` reachable under refs/penlore/backup/<UTC yyyymmddThhmmssZ>,
// "-2", "-3"… added when that name is taken (an existing backup is never
// moved), and returns the reference's full name.
Result<std::string> save_backup_ref(const std::filesystem::path& repo, const std::string& commit);

}  // namespace penlore
