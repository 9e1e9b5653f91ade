// The merge that takes the fetched side wherever the two sides cannot both
// stay, and keeps the rest as conflict copies: the last strategy of a pull,
// and the join of a new computer's notes with its remote. It works on
// git's merged tree (tree_merge.h) in three phases, one per kind of outcome:
//
// 1. Conflicts are resolved, path by path: both sides changed the text
//    (also after renames, and two files renamed into one name) → git's
//    merge of the two with the fetched side's lines where they collide; a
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
// 3. The caller commits the tree (remote_integration.h).
//
// Phase 2 also serves a merge or rebase that git made without conflicts: it
// is the one guarantee that nothing either machine wrote is lost, whatever
// git did. Only objects are written.
#pragma once

#include <filesystem>
#include <string>

#include "sync/carried_versions.h"
#include "sync/git2_handles.h"
#include "sync/merge_conflicts.h"
#include "sync/tree_merge.h"
#include "utils/result.h"

namespace penlore {

struct KeptTree {
  std::string tree;
  MergeResolution kept;
};

// Phase 1: `merge`'s tree with every conflict resolved as above.
Result<KeptTree> resolve_conflicts(git_repository* objects, const TreeMerge& merge,
                                   const MergeSides& sides);

// Phase 2: `tree` with a conflict copy of every version it does not carry
// (checked against the sides of `checker`), and what was kept; `tree`
// itself and nothing kept when it carries all.
Result<KeptTree> keep_uncarried_versions(const std::filesystem::path& repo,
                                         git_repository* objects, const std::string& tree,
                                         CarryChecker& checker);

// The name of the machine whose commit last wrote `path` in `commit`'s
// history since `base`, as its commit tells it; "remote" when none does.
std::string machine_of_version(const std::filesystem::path& repo, const std::string& base,
                               const std::string& commit, const std::string& path);

}  // namespace penlore
