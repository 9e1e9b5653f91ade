// Test support: the conflict-marker lines of every file of a commit's tree
// or of a working tree, found by the core's own rule (merge_conflicts.h), so
// that a test and the sync agree on what a marker is. Header-only; used by
// the conflict tests and the benchmark that cuts a sync off.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files_below.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/merge/merge_conflicts.h"
#include "temp_home.h"

namespace penlore::testing {

// "<path>: <line>" for each marker line of `text` that is not in `typed`
// (lines a side typed that read as markers are theirs).
inline void add_marker_lines(const std::string& path, const std::string& text,
                             const std::set<std::string>& typed, std::vector<std::string>& found) {
  for (std::string_view line : conflict_marker_lines(text)) {
    if (!typed.contains(std::string(line))) found.push_back(path + ": " + std::string(line));
  }
}

// The bytes of each regular file of `rev`'s tree in the repository `repo`
// (bare or not), by path: the files `git grep` searches in a commit.
inline Result<std::map<std::string, std::string>> tree_file_texts(const std::filesystem::path& repo,
                                                                  const std::string& rev) {
  auto opened = git2_open(repo.string());
  if (!opened) return make_error("cannot open " + repo.string() + ": " + opened.error());
  git_repository* objects = opened->get();
  const std::optional<std::string> commit = resolve_commit(objects, rev);
  auto tree =
      commit ? commit_tree_id(objects, *commit) : Result<std::string>(make_error("no " + rev));
  if (!tree) return make_error("cannot read " + rev + " of " + repo.string() + ": " + tree.error());
  auto paths = changed_paths(objects, kEmptyTreeId, *tree);
  if (!paths) return make_error("cannot list " + rev + " of " + repo.string() + ": " + paths.error());
  std::map<std::string, std::string> texts;
  for (const std::string& path : *paths) {
    const std::optional<TreeEntry> entry = tree_entry(objects, *tree, path);
    if (!entry || !is_file_mode(entry->mode)) continue;
    if (std::optional<std::string> text = read_blob(objects, entry->id)) texts[path] = std::move(*text);
  }
  return texts;
}

// The marker lines of the files of `rev`'s tree in the repository `repo`
// (bare or not); one entry saying so when the tree cannot be read.
inline std::vector<std::string> marker_lines_in_tree(const std::filesystem::path& repo,
                                                     const std::string& rev,
                                                     const std::set<std::string>& typed = {}) {
  auto texts = tree_file_texts(repo, rev);
  if (!texts) return {texts.error()};
  std::vector<std::string> found;
  for (const auto& [path, text] : *texts) add_marker_lines(path, text, typed, found);
  return found;
}

// The marker lines of the files of the working tree `dir` (git's and the
// index's folders aside).
inline std::vector<std::string> marker_lines_in_files(const std::filesystem::path& dir,
                                                      const std::set<std::string>& typed = {}) {
  std::vector<std::string> found;
  for (const std::string& path : files_below(dir)) {
    if (path.starts_with(".git/") || path.starts_with(".metadata/")) continue;
    add_marker_lines(path, read_file(dir / path), typed, found);
  }
  return found;
}

}  // namespace penlore::testing
