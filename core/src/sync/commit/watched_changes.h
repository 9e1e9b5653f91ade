// What a commit asks git's status about when the data directory's file
// watcher saw every change since this process's last commit wrote the
// index: the paths it saw change, instead of every tracked file compared
// with its file (at 100,000 notes the comparison is most of a commit's
// cost).
//
// The list is a hint, never the truth: anything that leaves a doubt makes
// the commit compare every file (working_tree_scan.h) again. That is: no
// watcher, changes it missed (its events overflowed, a watch that could not
// be added, a folder it does not follow), the index written by another
// program or by a pull, a commit that failed, and any change of the ignore
// rules: a `.gitignore` at any depth (seen by the watcher), the repository's
// `.git/info/exclude`, the user's global ignore file and the configuration
// files that may name another one (compared by their metadata at each
// commit, since no watcher sees them). Writes no watcher can see at all (a
// file written through a second hard link outside the folder, or through a
// mapping) are found by the comparison of every file that a sync the user
// starts makes (commit_sync.h, CommitScope).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace penlore {

// The paths that may have changed since the last commit of `repo` in this
// process, when its watcher saw every change since; none otherwise. They are
// taken: the commit settles with `commit_wrote_index` or, when it ends
// before, `commit_ended_unwritten`.
std::optional<std::vector<std::string>> take_watched_changes(const std::filesystem::path& repo);

// The commit wrote the index: the next take is checked against it. `still`
// (files the commit left out) stay among the changed paths.
void commit_wrote_index(const std::filesystem::path& repo, const std::vector<std::string>& still);

// Once the watcher of `repo` follows every change (background work, on a
// thread of its own): compares every tracked file with its file now and
// keeps what may differ as changed paths, so that even the first commit
// after start asks the status about those and what changed since alone.
// Nothing without a watcher.
void prime_watched_changes(const std::filesystem::path& repo);

// The commit ended before it wrote the index: what it took may not be in
// it, so the next commit compares every file.
void commit_ended_unwritten(const std::filesystem::path& repo);

}  // namespace penlore
