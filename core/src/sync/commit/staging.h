// The commit's staging: what git's status finds changed goes into the index
// (or is named where it stays out), and the index into a commit as
// "Penlore". Runs on the calling thread; the caller holds the commit's lock
// and has settled the repository's state (repository_state.h).
#pragma once

#include <git2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/commit/commit_filter.h"
#include "sync/commit/timestamp_pass.h"
#include "sync/git/git2_handles.h"
#include "utils/result.h"

namespace penlore {

// What a commit compares to find the changes it takes. After a save the
// file watcher's list of changed paths says where to look; a sync the user
// starts compares every file, so that writes no watcher sees (through a
// second hard link outside the folder, through a mapping of the file, on a
// file system without events) are committed by it.
enum class CommitScope {
  watched_paths,  // the watcher's paths, when it vouches for every change
  every_file,
};

// The commit HEAD points to; nothing for an unborn branch or missing HEAD.
Result<std::optional<GitCommitPtr>> head_commit(git_repository* repo);

// The local commit itself: fills today's time stamps of what changed,
// stages it, writes the tree, and commits it with `message` when it differs
// from HEAD's; true when it made a commit. `index` is the index of `repo`
// (open at `repo_path`), read, with no conflict of git's in it. What stays
// out is named in `left_out` (commit_filter.h). Where every file was
// compared, `look` (when given) gets what the comparison saw.
Result<bool> stage_and_commit(const std::filesystem::path& repo_path, git_repository* repo,
                              git_index* index, const std::string& message, CommitScope scope,
                              std::vector<LeftOutFile>& left_out,
                              WorkingTreeLook* look = nullptr);

// Adds to `left_out` what the pull just made wait, and the submodules it
// brought, so that the sync that meets them names them.
void name_what_the_pull_passed_over(const std::filesystem::path& repo,
                                    std::vector<LeftOutFile>& left_out);

// In the order of their paths.
void sort_left_out(std::vector<LeftOutFile>& left_out);

}  // namespace penlore
