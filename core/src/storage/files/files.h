// The data directory ~/.penlore, the layout of a new repository, and writing
// one file given by a repository-relative path.
//
// Every repository-relative path that comes from a caller goes through
// `join_data_path`, which refuses paths that could leave the data directory.
// Nothing here locks; two writers of one file race and the last write wins.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "storage/files/data_layout.h"
#include "utils/result.h"
#include "utils/text_file.h"

namespace penlore {

// The text of the data directory's .gitignore: a line "<folder>/" for each
// folder that stays on this machine, in the layout's order, and nothing else.
inline constexpr auto kGitignoreLines = [] {
  constexpr std::size_t size = [] {
    std::size_t n = 0;
    for (std::string_view folder : kLocalOnlyFolders) n += folder.size() + 2;
    return n;
  }();
  std::array<char, size> text{};
  std::size_t at = 0;
  for (std::string_view folder : kLocalOnlyFolders) {
    for (char c : folder) text[at++] = c;
    text[at++] = '/';
    text[at++] = '\n';
  }
  return text;
}();
inline constexpr std::string_view kGitignoreText(kGitignoreLines.data(), kGitignoreLines.size());

// The home folder joined with ".penlore". Neither checks nor creates it.
// Without a home folder the process cannot work at all: throws
// std::runtime_error("Cannot find home directory"), which ends the thread
// through its top-level handler (a panic, not an operation error).
std::filesystem::path sync_dir();

// Creates "conversations", "favorites/items", "notes/manual", "notes/scratch"
// and ".metadata" under `root`, then rewrites `.gitignore` and takes the
// folders that stay local out of git's index (local_only_paths.h). Stops at
// the first error.
Status create_layout(const std::filesystem::path& root);
// The folders alone, `.gitignore` left as it is.
Status create_layout_folders(const std::filesystem::path& root);

// Creates `root` with its missing parents and `.metadata` in it, owner-only
// (it holds the access token); an existing folder keeps its mode.
Status create_metadata_dir(const std::filesystem::path& root);

// Joins a repository-relative path onto `root`. Backslashes are read as '/'.
// Refuses absolute paths, empty paths and ".." components.
Result<std::filesystem::path> join_data_path(const std::filesystem::path& root,
                                             std::string_view rel_path);

// Writes `content` to `rel_path` under `root`, creating missing folders, and
// returns the real path written. The path is checked first as every change
// is (contained_path.h): nothing is written through a link that leads out.
// With `pending` the file reaches the disk at its flush, not before the call
// returns.
Result<std::filesystem::path> write_data_file(const std::filesystem::path& root,
                                              std::string_view rel_path, std::string_view content,
                                              PendingFlush* pending = nullptr);

// Creates `dir` with all missing parents; the OS error text on failure.
Status create_dirs(const std::filesystem::path& dir);

// Whether any kind of entry is at `path`, a dangling link included; a test
// that fails counts as no entry.
bool entry_exists(const std::filesystem::path& path);

// Walks `dir` as `walk_folder` does (depth first, links never followed) and
// calls `on_file` for each regular file. The first failing `on_file` ends the
// walk and its error is returned.
Status walk_files(const std::filesystem::path& dir,
                  const std::function<Status(const std::filesystem::path&)>& on_file);

}  // namespace penlore
