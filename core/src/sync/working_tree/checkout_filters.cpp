#include "sync/working_tree/checkout_filters.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace penlore {
namespace {

constexpr std::string_view kAttributesName = ".gitattributes";

// Whether anything stands at `path`; a look that fails for another cause
// than absence counts as something.
bool stands(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Whether `name` stands in any folder of libgit2's search path of `level`.
bool in_search_path(int level, const char* name) {
  git_buf dirs = GIT_BUF_INIT;
  if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, level, &dirs) < 0) return true;
  const std::string list(dirs.ptr ? dirs.ptr : "", dirs.size);
  git_buf_dispose(&dirs);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(GIT_PATH_LIST_SEPARATOR, start), list.size());
    if (end > start && stands(list.substr(start, end - start) + "/" + name)) return true;
    start = end + 1;
  }
  return false;
}

bool config_has(git_config* config, const char* key) {
  git_config_entry* entry = nullptr;
  const int rc = git_config_get_entry(&entry, config, key);
  git_config_entry_free(entry);
  return rc != GIT_ENOTFOUND;
}

// An attributes file or an end-of-line setting that may reach any path.
bool reaches_every_path(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) < 0) return true;
  GitConfigPtr config(raw);
  int autocrlf = 0;
  const int rc = git_config_get_bool(&autocrlf, config.get(), "core.autocrlf");
  if (rc != GIT_ENOTFOUND && (rc < 0 || autocrlf)) return true;  // true, or "input"
  if (config_has(config.get(), "core.eol")) return true;
  // The user's attributes file: the one named, else the one in git's
  // configuration folder.
  if (config_has(config.get(), "core.attributesFile")) return true;
  if (in_search_path(GIT_CONFIG_LEVEL_XDG, "attributes")) return true;
  if (in_search_path(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes")) return true;
  git_buf info = GIT_BUF_INIT;
  if (git_repository_item_path(&info, repo, GIT_REPOSITORY_ITEM_INFO) < 0) return true;
  const bool repository_wide = stands(std::string(info.ptr, info.size) + "attributes");
  git_buf_dispose(&info);
  return repository_wide || git_repository_workdir(repo) == nullptr;
}

std::string parent_folder(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

}  // namespace

CheckoutFilters::CheckoutFilters(git_repository* repo)
    : repo_(repo), everywhere_(reaches_every_path(repo)) {}

bool CheckoutFilters::may_change(const std::string& rel) {
  if (everywhere_) return true;
  const size_t slash = rel.rfind('/');
  if (std::string_view(rel).substr(slash == std::string::npos ? 0 : slash + 1) ==
      kAttributesName) {
    everywhere_ = true;
    return true;
  }
  return folder_has_attributes(parent_folder(rel));
}

bool CheckoutFilters::folder_has_attributes(const std::string& folder) {
  if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  bool found = !folder.empty() && folder_has_attributes(parent_folder(folder));
  const std::string rel = folder.empty() ? std::string(kAttributesName)
                                         : folder + "/" + std::string(kAttributesName);
  if (!found) found = stands(git_repository_workdir(repo_) + rel);
  if (!found) {
    // git reads an attributes file from the index where the working tree
    // has none (one the batch removed, say).
    if (!index_read_) {
      index_read_ = true;
      git_index* raw = nullptr;
      if (git_repository_index(&raw, repo_) == 0) index_.reset(raw);
    }
    size_t at = 0;
    found = !index_ || git_index_find(&at, index_.get(), rel.c_str()) == 0;
  }
  folders_.emplace(folder, found);
  return found;
}

}  // namespace penlore
