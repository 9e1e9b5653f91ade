/*
 * Has `git checkout-index` write files into a private folder, from a temporary index that lists
 * the wanted entries and the tree's attributes files. The object returned owns both the folder and
 * the index and deletes them when destroyed, so a caller must take the files out while it lives.
 * Each name carries the process id, by which a later run tells leftovers from checkouts still in
 * use.
 */
#include "sync/working_tree/git_checkout.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "sync/git/git2_handles.h"
#include "sync/git/git_runner.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr std::string_view kFolderPrefix = "penlore-checkout-";

// Keeps names apart within one process: the first two checkouts of process 4021 end in `4021-1`
// and `4021-2`.
std::atomic<unsigned> g_checkouts{0};

// Removes what checkouts of processes that are gone left in `git_dir`
// ("penlore-checkout-<pid>-<n>" and its index beside it).
void remove_abandoned(const fs::path& git_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(git_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kFolderPrefix)) continue;
    const long pid = std::strtol(name.c_str() + kFolderPrefix.size(), nullptr, 10);
    // Signal 0 only probes. ESRCH alone proves the process gone; a refusal such as EPERM means
    // that it exists, so its files stay. Parsing stops at the next '-', so `4021-3.index` also
    // yields 4021.
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
      continue;
    }
    // A separate error code, since a failed removal stored in `ec` would end the loop.
    std::error_code removed;
    fs::remove_all(it->path(), removed);
  }
}

Status add_file_entry(git_index* index, const std::string& rel, const TreeEntry& entry) {
  git_index_entry added{};
  added.mode = entry.mode == "100755" ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
  if (git_oid_fromstr(&added.id, entry.id.c_str()) < 0) return git2_error(GIT_ERROR);
  added.path = rel.c_str();
  if (int rc = git_index_add(index, &added); rc < 0) return git2_error(rc);
  return ok_status();
}

}  // namespace

Result<GitCheckout> GitCheckout::run(git_repository* objects, const fs::path& workdir,
                                     const std::vector<std::pair<std::string, TreeEntry>>& entries,
                                     const std::vector<AttributesFile>& attributes) {
  const fs::path git_dir = git_repository_path(objects);
  remove_abandoned(git_dir);
  const std::string name = std::string(kFolderPrefix) + std::to_string(::getpid()) + "-" +
                           std::to_string(++g_checkouts);
  // Constructed before anything is on the disk, so that each early return below cleans up through
  // the destructor.
  GitCheckout made(git_dir / name, git_dir / (name + ".index"));
  std::error_code ec;
  fs::create_directories(made.folder_, ec);
  if (ec) return make_error(ec.message());

  git_index* raw = nullptr;
  if (int rc = git_index_open(&raw, made.index_.c_str()); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw);
  for (const AttributesFile& file : attributes) {
    if (file.in_tree) {
      if (auto added = add_file_entry(index.get(), file.path, *file.in_tree); !added) return added.err();
      continue;
    }
    // The working tree's own: read by git from its working tree, which is
    // the folder for this run.
    struct stat info;
    // An attributes file that has since vanished, or is not a regular file, is left out without
    // failing the run.
    if (::lstat((workdir / file.path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto bytes = read_file_bytes(workdir / file.path);
    if (!bytes) continue;
    fs::create_directories((made.folder_ / file.path).parent_path(), ec);
    if (auto written = write_whole_file(made.folder_ / file.path, *bytes); !written) {
      return written.err();
    }
  }
  for (const auto& [rel, entry] : entries) {
    if (auto added = add_file_entry(index.get(), rel, entry); !added) return added.err();
  }
  // The git process reads the index from the disk, so it must be written before the run.
  if (int rc = git_index_write(index.get()); rc < 0) return git2_error(rc);
  index.reset();

  // `--all` writes out the tree's attributes files as well; they stay in the folder unless the
  // caller asked for them.
  auto run = run_git(workdir, {"checkout-index", "--all", "--force"},
                     {{"GIT_DIR", git_dir.string()},
                      {"GIT_WORK_TREE", made.folder_.string()},
                      {"GIT_INDEX_FILE", made.index_.string()}});
  if (!run) return run.err();
  if (run->exit_code != 0 || run->signal != 0) {
    const std::string said = decode_git_text(run->stderr_bytes);
    return make_error("git's checkout failed: " + (said.empty() ? "no message" : said));
  }
  return made;
}

GitCheckout::GitCheckout(GitCheckout&& other) noexcept
    : folder_(std::move(other.folder_)), index_(std::move(other.index_)) {
  // A moved-from path may still hold its old value, and the destructor of `other` would then
  // delete the files now owned here.
  other.folder_.clear();
  other.index_.clear();
}

GitCheckout::~GitCheckout() {
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  if (!index_.empty()) fs::remove(index_, ec);
}

}  // namespace penlore
