/*
 * Finds the lock files in a repository's git folders and deletes those that nothing seems to be
 * using. Clearing goes from cheap to costly: it collects the candidates, filters them by the
 * commit lock and their age, and scans /proc only if some are left. A single git process found at
 * work in the repository keeps them all.
 */
#include "sync/git/stale_locks.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "storage/files/git_folder.h"
#include "sync/git/network_lock.h"
#include "sync/progress.h"
#include "utils/folder_walk.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Compares whole path components, so /a/bc is not inside /a/b, while /a/b itself and /a/b/c are.
bool is_inside(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing '/'
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

// The lock files of the working tree `repo`: those of its own index and
// HEAD, and those of what a linked worktree shares with its main one.
std::vector<fs::path> lock_files(const fs::path& repo) {
  const fs::path git_dir = git_dir_of(repo);
  const fs::path common_dir = git_common_dir_of(repo);
  std::vector<fs::path> found;
  std::error_code ec;
  for (const fs::path& file :
       {git_dir / "index.lock", git_dir / "HEAD.lock", git_dir / "ORIG_HEAD.lock",
        common_dir / "packed-refs.lock", common_dir / "config.lock"}) {
    // A missing file gives a not-found status here rather than an exception, and a symlink is not
    // followed, so it never counts as a lock file.
    if (fs::is_regular_file(fs::symlink_status(file, ec))) found.push_back(file);
  }
  walk_folder((common_dir / "refs").native(), [&](const FolderEntry& entry) {
    if (entry.kind == EntryKind::file && fs::path(entry.path).extension() == ".lock") {
      found.emplace_back(entry.path);
    }
    return WalkStep::go_on;
  });
  return found;
}

}  // namespace

bool git_process_running_in(const fs::path& repo) {
  std::error_code ec;
  // The cwd links in /proc give resolved paths, so `repo` must be resolved too or a symlinked path
  // would never match.
  const fs::path wanted = fs::weakly_canonical(repo, ec);
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    auto comm = read_file_bytes(it->path() / "comm");
    if (!comm || trim(*comm) != "git") continue;
    std::error_code link_ec;
    const fs::path cwd = fs::read_symlink(it->path() / "cwd", link_ec);
    if (!link_ec) {
      if (is_inside(wanted, cwd)) return true;
    } else if (link_ec != std::errc::no_such_file_or_directory) {
      // A git whose folder cannot be read is taken to be working here; one
      // that has ended meanwhile is not.
      return true;
    }
  }
  return false;
}

size_t clear_stale_git_locks(const fs::path& repo, bool commit_lock_held) {
  std::vector<fs::path> found = lock_files(repo);
  if (found.empty()) return 0;
  bool commit_under_way = false;
  if (!commit_lock_held) {
    // Failing to get the lock counts as a commit under way. Then a lock file 10 s old stays, and
    // one 61 s old is still a candidate.
    commit_under_way = !try_acquire_metadata_lock(repo, kCommitLockFile).has_value();
  }
  std::vector<fs::path> stale;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::path& file : found) {
    std::error_code ec;
    const auto modified = fs::last_write_time(file, ec);
    // A file that vanished since it was listed sets `ec` and is skipped.
    if (!ec && (!commit_under_way || now - modified > kStaleLockAge)) stale.push_back(file);
  }
  if (stale.empty() || git_process_running_in(repo)) return 0;
  size_t removed = 0;
  for (const fs::path& file : stale) {
    std::error_code ec;
    if (!fs::remove(file, ec)) continue;
    ++removed;
    print_sync_line(fmt::format("Removed stale lock file {}", file.string()));
  }
  return removed;
}

}  // namespace penlore
