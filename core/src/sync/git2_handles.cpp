/*
 * Starts libgit2 once per process, opens repositories as owning handles and turns failure codes
 * into errors.
 */
#include "sync/git2_handles.h"

#include <mutex>

namespace penlore {

void git2_init() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

// Call it straight after the failure, since a later libgit2 call may replace the thread's last
// error.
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

}  // namespace penlore
