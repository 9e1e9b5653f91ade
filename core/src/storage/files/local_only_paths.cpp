#include "storage/files/local_only_paths.h"

#include <memory>
#include <string>

#include "storage/files/data_file_read.h"
#include "storage/files/files.h"
#include "storage/files/git_folder.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/text_split.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

struct RepositoryFree {
  void operator()(git_repository* repo) const { git_repository_free(repo); }
};
struct IndexFree {
  void operator()(git_index* index) const { git_index_free(index); }
};

Error library_error(int code) {
  const git_error* last = git_error_last();
  if (last && last->message && *last->message) return make_error(last->message);
  return make_error("libgit2 error " + std::to_string(code));
}

// Adds the folders' ignore lines that `path` lacks, keeping its other lines.
// The file is read as every file of the data directory is: a `.gitignore`
// that a pull made a link out, or a second name of a file elsewhere, is
// neither read nor written through.
Status ensure_lines(const DataFileReader& reader, const fs::path& path) {
  std::string text;
  if (entry_exists(path)) {
    auto read = reader.read(path);
    if (!read) return read.err();
    if (read->over_limit) return make_error(file_too_large_message(read->size, kDataFileLimit));
    text = std::move(read->bytes);
  }
  std::string missing;
  for (std::string_view folder : kLocalOnlyFolders) {
    const std::string line = std::string(folder) + "/";
    bool found = false;
    for (std::string_view existing : split_lines(text)) {
      while (!existing.empty() && existing.back() == '\r') existing.remove_suffix(1);
      if (existing == line) {
        found = true;
        break;
      }
    }
    if (!found) missing += line + "\n";
  }
  if (missing.empty()) return ok_status();
  if (!text.empty() && text.back() != '\n') text += '\n';
  return write_file_atomically(path, text + missing);
}

}  // namespace

bool is_local_only_path(std::string_view rel_path) {
  for (std::string_view folder : kLocalOnlyFolders) {
    if (rel_path.starts_with(folder) &&
        (rel_path.size() == folder.size() || rel_path[folder.size()] == '/')) {
      return true;
    }
  }
  return false;
}

Status restore_ignore_rules(const fs::path& root) {
  const DataFileReader reader(root);
  // The exclude file is restored even when `.gitignore` cannot be: it keeps
  // the folders out of git's status on its own.
  Status ignore = ensure_lines(reader, root / ".gitignore");
  const fs::path info = git_common_dir_of(root) / "info";
  if (!entry_exists(root / ".git")) return ignore;
  if (auto status = create_dirs(info); !status) return status;
  Status exclude = ensure_lines(reader, info / "exclude");
  return ignore ? exclude : ignore;
}

std::vector<std::string> remove_local_only_entries(git_index* index) {
  std::vector<std::string> removed;
  for (size_t i = 0; i < git_index_entrycount(index); ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (entry && is_local_only_path(entry->path)) removed.emplace_back(entry->path);
  }
  for (const std::string& path : removed) {
    // Every stage of the path, should a merge have left several.
    (void)git_index_remove_bypath(index, path.c_str());
  }
  return removed;
}

Result<std::vector<std::string>> untrack_local_only_folders(const fs::path& root) {
  if (!entry_exists(root / ".git")) return std::vector<std::string>();
  // Initialised once for the life of the process, never shut down.
  static const int initialised = git_libgit2_init();
  (void)initialised;
  git_repository* raw_repo = nullptr;
  int rc = git_repository_open(&raw_repo, root.c_str());
  if (rc < 0) return library_error(rc);
  std::unique_ptr<git_repository, RepositoryFree> repo(raw_repo);
  git_index* raw_index = nullptr;
  if (rc = git_repository_index(&raw_index, repo.get()); rc < 0) return library_error(rc);
  std::unique_ptr<git_index, IndexFree> index(raw_index);
  std::vector<std::string> removed = remove_local_only_entries(index.get());
  if (removed.empty()) return removed;
  if (rc = git_index_write(index.get()); rc < 0) return library_error(rc);
  return removed;
}

}  // namespace penlore
