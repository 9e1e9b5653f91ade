// Git's objects read and written in the process (libgit2): blobs, the entry
// of a tree at a path, trees made from another by a list of changes, and
// commits. Nothing here touches the working tree, the index or a reference,
// so a sync that is killed while it builds its result leaves at most objects
// that nothing points to.
//
// Object ids are 40-digit hexadecimal texts, modes git's octal texts
// ("100644", "100755", "120000" a link, "160000" a submodule, "040000" a
// folder). Every function runs on the calling thread over a repository
// opened by that thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/git/git2_handles.h"
#include "utils/result.h"

namespace penlore {

// git's empty tree: the base of two histories that share no commit.
inline constexpr const char* kEmptyTreeId = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
inline constexpr std::string_view kLinkMode = "120000";
inline constexpr std::string_view kSubmoduleMode = "160000";
inline constexpr std::string_view kFolderMode = "040000";

struct TreeEntry {
  std::string mode;
  std::string id;
  bool operator==(const TreeEntry&) const = default;
};

// A regular file (executable or not), as opposed to a link, a folder or a
// submodule.
bool is_file_mode(std::string_view mode);

// git's test of a binary file: a NUL byte in its first 8000 bytes.
bool looks_binary(std::string_view bytes);

// The bytes of blob `id`; nothing when there is no such blob.
std::optional<std::string> read_blob(git_repository* repo, const std::string& id);

// Writes `bytes` as a blob; its id.
Result<std::string> write_blob(git_repository* repo, std::string_view bytes);

// The entry at the '/'-separated `path` of tree `tree`; nothing when the
// tree has none there.
std::optional<TreeEntry> tree_entry(git_repository* repo, const std::string& tree,
                                    const std::string& path);

// The tree of commit `commit` (any commit-ish id).
Result<std::string> commit_tree_id(git_repository* repo, const std::string& commit);

// The paths whose entries differ between trees `from` and `to` (either may
// be kEmptyTreeId), without looking for renames.
Result<std::vector<std::string>> changed_paths(git_repository* repo, const std::string& from,
                                               const std::string& to);

// One path whose entry differs between two trees: the entry each holds
// there (a file, a link or a submodule; a folder is never one, its files
// are changes of their own), nothing where it holds none.
struct EntryChange {
  std::string path;
  std::optional<TreeEntry> from;
  std::optional<TreeEntry> to;
};

// The changes from tree `from` to tree `to` (either may be kEmptyTreeId),
// in the order of their paths, each path once, without looking for
// renames: one walk of the two trees, whatever their size.
Result<std::vector<EntryChange>> changed_entries(git_repository* repo, const std::string& from,
                                                 const std::string& to);

// One change of a tree: the entry to put at `path`, or its removal.
struct TreeChange {
  std::string path;
  std::optional<TreeEntry> entry;
};

// The tree `tree` with `changes` made in order. A removal of a path the
// tree lacks is no error.
Result<std::string> update_tree(git_repository* repo, const std::string& tree,
                                const std::vector<TreeChange>& changes);

// The commit `rev` names (a reference, "HEAD", an id); nothing when it names
// none (an unborn branch, a missing reference).
std::optional<std::string> resolve_commit(git_repository* repo, const std::string& rev);

// The reference HEAD names ("refs/heads/main"); nothing for a detached HEAD.
std::optional<std::string> head_reference(git_repository* repo);

// The best common ancestor of two commits; nothing when they share none.
Result<std::optional<std::string>> merge_base(git_repository* repo, const std::string& a,
                                              const std::string& b);

// Whether commit `ancestor` is `commit` or one of its ancestors.
bool is_ancestor_commit(git_repository* repo, const std::string& ancestor,
                        const std::string& commit);

// Which of `versions` (a path and a blob id each) stood at its path in
// commit `head` or in one of its ancestors: one walk of the history for
// all of them, ended once each is found; a blob the repository lacks is in
// no commit, and costs no walk.
std::vector<bool> versions_in_history(
    git_repository* repo, const std::string& head,
    const std::vector<std::pair<std::string, std::string>>& versions);

// The author a replayed commit keeps.
struct CommitAuthor {
  std::string name;
  std::string email;
  int64_t time = 0;  // seconds since the epoch
  int offset_minutes = 0;
};

// The author of commit `commit`, and its whole message.
Result<std::pair<CommitAuthor, std::string>> commit_author_and_message(git_repository* repo,
                                                                      const std::string& commit);

// A commit of `tree` with `parents` (none, one or two) and `message`,
// committed by Penlore now and authored by `author` (Penlore now when
// absent). No reference moves. Its id.
Result<std::string> create_commit(git_repository* repo, const std::string& tree,
                                  const std::vector<std::string>& parents,
                                  const std::string& message,
                                  const std::optional<CommitAuthor>& author = std::nullopt);

}  // namespace penlore
