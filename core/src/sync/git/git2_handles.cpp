#include "sync/git/git2_handles.h"

#include <mutex>

namespace penlore {

void git2_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    // Each object, reference and reflog reaches the disk, with its folder,
    // before the next one is written: a power cut never leaves a reference
    // naming an object whose file is empty (git_dir_flush.h says what
    // libgit2 leaves unflushed).
    git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1);
  });
}

Error git2_error(int code) {
  const git_error* last = git_error_last();
  if (last && last->message && *last->message) return make_error(last->message);
  return make_error("libgit2 error " + std::to_string(code));
}

Result<GitRepositoryPtr> git2_open(const std::string& path) {
  git2_init();
  git_repository* raw = nullptr;
  int rc = git_repository_open(&raw, path.c_str());
  if (rc < 0) return git2_error(rc);
  return GitRepositoryPtr(raw);
}

std::optional<std::string> git2_config_string(const std::string& repo, const char* key) {
  git2_init();
  git_config* raw = nullptr;
  auto opened = git2_open(repo);
  if (opened) {
    if (git_repository_config_snapshot(&raw, opened->get()) < 0) raw = nullptr;
  } else {
    git_config* defaults = nullptr;
    if (git_config_open_default(&defaults) == 0) {
      GitConfigPtr owned(defaults);
      if (git_config_snapshot(&raw, defaults) < 0) raw = nullptr;
    }
  }
  if (!raw) return std::nullopt;
  GitConfigPtr config(raw);
  const char* value = nullptr;
  if (git_config_get_string(&value, config.get(), key) != 0 || !value || !*value) {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace penlore
