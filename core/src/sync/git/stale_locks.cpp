#include "sync/git/stale_locks.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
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

// Whether `found` holds for a git process working in `repo`, given its
// /proc folder. A git whose folder cannot be read (another user's) counts
// as working there where `unreadable_counts`; one that has ended meanwhile
// does not.
bool any_git_in(const fs::path& repo, bool unreadable_counts,
                const std::function<bool(const fs::path&)>& found) {
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(repo, ec);
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    auto comm = read_file_bytes(it->path() / "comm");
    if (!comm || trim(*comm) != "git") continue;
    std::error_code link_ec;
    const fs::path cwd = fs::read_symlink(it->path() / "cwd", link_ec);
    const bool here = link_ec ? unreadable_counts && link_ec != std::errc::no_such_file_or_directory
                              : is_inside(wanted, cwd);
    if (here) {
      if (found(it->path())) return true;
    }
  }
  return false;
}

// The parent of the process whose /proc folder is `proc`; 0 when unknown.
pid_t parent_pid_of(const fs::path& proc) {
  auto stat = read_file_bytes(proc / "stat");
  if (!stat) return 0;
  // "pid (comm) state ppid …": the name may hold blanks and parentheses.
  const size_t close = stat->rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat->substr(close + 1));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// Whether this process started the one of `proc`, or one of its forebears.
bool started_here(const fs::path& proc) {
  const pid_t self = ::getpid();
  fs::path at = proc;
  for (int depth = 0; depth < 64; ++depth) {
    const pid_t parent = parent_pid_of(at);
    if (parent == self) return true;
    if (parent <= 1) return false;
    at = fs::path("/proc") / std::to_string(parent);
  }
  return false;
}

// git's commands that only read the repository (and `fetch`, which writes
// no more than the remote's references): what a git view of an editor or a
// prompt runs all the time.
constexpr std::string_view kReadingCommands[] = {
    "annotate",     "blame",        "cat-file",   "check-attr",  "check-ignore", "cherry",
    "config",       "count-objects", "describe",  "diff",        "diff-files",   "diff-index",
    "diff-tree",    "fetch",        "for-each-ref", "grep",      "help",         "log",
    "ls-files",     "ls-remote",    "ls-tree",    "merge-base",  "name-rev",     "rev-list",
    "rev-parse",    "shortlog",     "show",       "show-ref",    "status",       "symbolic-ref",
    "var",          "version",      "whatchanged"};

// The command a git process runs, from its command line: the first word
// after git's own options ("git -C dir -c key=value commit").
std::string git_command_of(const fs::path& proc) {
  auto line = read_file_bytes(proc / "cmdline");
  if (!line) return "";
  std::vector<std::string> words;
  for (size_t start = 0; start < line->size();) {
    const size_t end = std::min(line->find('\0', start), line->size());
    words.push_back(line->substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-C" || word == "-c" || word == "--git-dir" || word == "--work-tree" ||
        word == "--namespace" || word == "--config-env" || word == "--super-prefix") {
      ++i;
    } else if (!word.starts_with("-")) {
      return word;
    }
  }
  return "";
}

}  // namespace

bool git_process_running_in(const fs::path& repo) {
  return any_git_in(repo, /*unreadable_counts=*/true, [](const fs::path&) { return true; });
}

bool git_changing_repository_in(const fs::path& repo) {
  // Another user's git, whose folder this user may not see, is taken to
  // be elsewhere: its lock, where it holds one here, still tells.
  return any_git_in(repo, /*unreadable_counts=*/false, [](const fs::path& proc) {
    if (started_here(proc)) return false;
    const std::string command = git_command_of(proc);
    return std::find(std::begin(kReadingCommands), std::end(kReadingCommands), command) ==
           std::end(kReadingCommands);
  });
}

size_t clear_stale_git_locks(const fs::path& repo, bool commit_lock_held) {
  std::vector<fs::path> found = lock_files(repo);
  if (found.empty()) return 0;
  bool commit_under_way = false;
  if (!commit_lock_held) {
    commit_under_way = !try_acquire_metadata_lock(repo, kCommitLockFile).has_value();
  }
  std::vector<fs::path> stale;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::path& file : found) {
    std::error_code ec;
    const auto modified = fs::last_write_time(file, ec);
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
