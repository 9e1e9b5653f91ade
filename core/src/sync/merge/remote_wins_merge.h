// The merge that takes the fetched side wherever the two sides cannot both
// stay, and keeps the rest as conflict copies: the last strategy of a pull,
// and the join of a new computer's notes with its remote. It works on
// git's merged tree (tree_merge.h) in three phases, one per kind of outcome:
//
// 1. Conflicts are resolved, path by path: both sides changed the text
//    (also after renames, and two files renamed into one name) → git's
//    merge of the two with the fetched side's lines where they collide
//    (where git left its own text of an inner merge with markers in place
//    of a side's version, the side's own version takes its place, or none
//    when the side has none at that name, and phase 2 keeps it); a
//    binary file, or a file against a link → the fetched side's; edited on
//    one side and deleted (or renamed away) on the other → the edited file
//    stays, a `KeptKind::kept_edited_here` or `kept_deleted_here`; a side
//    that git moved aside under a "~" name (a file against a folder) → out
//    of the tree (phase 2 keeps it as a copy).
// 2. The result is checked against both sides (carried_versions.h): every
//    version it does not carry is written beside its file as a conflict
//    copy, titled as such when it is Markdown; a copy of an image (or any
//    file with a companion note) gets a note of its own linking it. One
//    file renamed to two names is reported as a `KeptKind::duplicate`.
//    A file that would still hold conflict markers no version of it had
//    takes the fetched side's version, and the check runs again: the other
//    version becomes a copy, and no marker is ever committed.
// 3. The caller commits the tree (remote_integration.h).
//
// Phase 2 also serves a merge or rebase that git made without conflicts: it
// is the one guarantee that nothing either machine wrote is lost, whatever
// git did. Only objects are written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sync/merge/carried_versions.h"
#include "sync/git/git2_handles.h"
#include "sync/merge/merge_conflicts.h"
#include "sync/merge/tree_merge.h"
#include "utils/result.h"

namespace penlore {

struct KeptTree {
  std::string tree;
  MergeResolution kept;
};

// Phase 1: `merge`'s tree with every conflict resolved as above, between
// the sides of `checker`.
Result<KeptTree> resolve_conflicts(git_repository* objects, const TreeMerge& merge,
                                   CarryChecker& checker);

// Phase 2: `tree` with a conflict copy of every version it does not carry
// (checked against the sides of `checker`), and what was kept; `tree`
// itself and nothing kept when it carries all.
Result<KeptTree> keep_uncarried_versions(const std::filesystem::path& repo,
                                         git_repository* objects, const std::string& tree,
                                         CarryChecker& checker);

// The files of `tree` (a result of merging the commits of `sides`) that
// hold more conflict-marker lines (merge_conflicts.h) than every version
// they came from: the sides' versions at that name, at the name a rename
// brought it from, and for a conflict copy in `kept` at its original's
// name. Lines the user typed that read as markers are theirs to keep.
Result<std::vector<std::string>> files_with_new_conflict_markers(const std::filesystem::path& repo,
                                                                 git_repository* objects,
                                                                 const MergeSides& sides,
                                                                 const std::string& tree,
                                                                 const MergeResolution& kept);

// Phase 2 for `resolved` (phase 1's tree and what it kept), with the guard
// against conflict markers: where the tree with its copies would hold
// markers that no version had, the fetched side's version of each such file
// takes its name (none where that side has none) and phase 2 runs again, so
// that this side's version is kept as a copy and the machines still end up
// alike. An error only when markers remain even so.
Result<KeptTree> keep_versions_unmarked(const std::filesystem::path& repo, git_repository* objects,
                                        KeptTree resolved, CarryChecker& checker);

// How many conflict-marker lines (merge_conflicts.h) the file at `entry`
// holds; none for an absent entry, a link or a folder.
size_t conflict_markers_in(git_repository* objects, const std::optional<TreeEntry>& entry);

// The name of the machine whose commit last wrote `path` in `commit`'s
// history since `base`, as its commit tells it; "remote" when none does.
std::string machine_of_version(const std::filesystem::path& repo, const std::string& base,
                               const std::string& commit, const std::string& path);

}  // namespace penlore
