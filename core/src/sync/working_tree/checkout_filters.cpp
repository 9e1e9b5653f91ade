#include "sync/working_tree/checkout_filters.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "sync/git/git2_handles.h"
#include "sync/git/git_runner.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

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

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The user's attributes file where no setting names one: in git's folder
// of the user's configuration.
bool user_attributes_file_stands() {
  const std::string xdg = environment_value("XDG_CONFIG_HOME");
  if (!xdg.empty() && stands(xdg + "/git/attributes")) return true;
  const std::string home = environment_value("HOME");
  return !home.empty() && stands(home + "/.config/git/attributes");
}

// Whether git's settings switch a filter on for every path, or name an
// attributes file of the user's: git answers for every source it reads.
bool settings_reach_every_path(const fs::path& workdir) {
  auto run = run_git(workdir, {"config", "-z", "--get-regexp",
                               "^core\\.(autocrlf|eol|attributesfile)$"});
  // 1: none of them is set.
  if (!run || (run->exit_code != 0 && run->exit_code != 1) || run->signal != 0) return true;
  std::optional<bool> autocrlf;
  bool other = false;
  const std::string& out = run->stdout_bytes;
  for (size_t start = 0; start < out.size();) {
    const size_t end = std::min(out.find('\0', start), out.size());
    const std::string_view item = std::string_view(out).substr(start, end - start);
    start = end + 1;
    const size_t newline = item.find('\n');
    const std::string_view key = item.substr(0, newline);
    if (key != "core.autocrlf") {
      other = true;
      continue;
    }
    // A key without a value is true; "input" converts only what is committed.
    const std::string value =
        newline == std::string_view::npos ? "true" : to_lower(item.substr(newline + 1));
    autocrlf = !(value == "false" || value == "no" || value == "off" || value == "0" ||
                 value.empty() || value == "input");
  }
  return other || autocrlf.value_or(false);
}

std::string parent_folder(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

}  // namespace

CheckoutFilters::CheckoutFilters(git_repository* repo, fs::path workdir, std::string tree)
    : repo_(repo), workdir_(std::move(workdir)), tree_(std::move(tree)) {}

bool CheckoutFilters::reaches_every_path() {
  if (everywhere_) return *everywhere_;
  everywhere_ = [&] {
    if (settings_reach_every_path(workdir_)) return true;
    if (user_attributes_file_stands()) return true;
    if (in_search_path(GIT_CONFIG_LEVEL_SYSTEM, "gitattributes") || stands("/etc/gitattributes")) {
      return true;
    }
    git_buf info = GIT_BUF_INIT;
    if (git_repository_item_path(&info, repo_, GIT_REPOSITORY_ITEM_INFO) < 0) return true;
    const bool repository_wide = stands(std::string(info.ptr, info.size) + "attributes");
    git_buf_dispose(&info);
    return repository_wide;
  }();
  return *everywhere_;
}

bool CheckoutFilters::may_change(const std::string& rel) {
  // Each folder above is looked at in any case: git's checkout reads their
  // attributes files for what it writes.
  const bool in_folder = folder_has_attributes(parent_folder(rel));
  return reaches_every_path() || in_folder;
}

bool CheckoutFilters::folder_has_attributes(const std::string& folder) {
  if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  bool found = !folder.empty() && folder_has_attributes(parent_folder(folder));
  const std::string rel = folder.empty() ? std::string(kAttributesName)
                                         : folder + "/" + std::string(kAttributesName);
  if (std::optional<TreeEntry> entry = tree_entry(repo_, tree_, rel);
      entry && is_file_mode(entry->mode)) {
    found_.push_back({rel, std::move(entry)});
    found = true;
  } else if (stands((workdir_ / rel).string())) {
    found_.push_back({rel, std::nullopt});
    found = true;
  } else if (!found) {
    // git reads an attributes file from its index where the working tree
    // has none, when it tells what a file holds.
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
