/*
 * Gives this machine's local-only files a second name before a pull and uses those names to undo
 * what the pull did to them. keep_local_files must run first, and its result must outlive
 * restore_local_files, because the destructor deletes the links. The restore tells a replaced file
 * by its recorded inode, while is_kept_link needs no such object: it finds the links on disk by
 * their folder's prefix.
 */
#include "sync/working_tree/kept_local_files.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "storage/files/files.h"
#include "storage/files/git_folder.h"
#include "storage/files/local_only_paths.h"
#include "sync/progress.h"
#include "utils/folder_walk.h"

namespace fs = std::filesystem;

namespace penlore {

namespace {
constexpr std::string_view kKeptPrefix = "penlore-kept-";
}  // namespace

KeptLocalFiles::~KeptLocalFiles() {
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

KeptLocalFiles keep_local_files(const fs::path& repo) {
  KeptLocalFiles kept;
  std::string templ = (git_dir_of(repo) / (std::string(kKeptPrefix) + "XXXXXX")).string();
  // mkdtemp fills in the six X in place, so templ holds the real name only once it succeeds. On
  // failure the folder stays empty and the destructor deletes nothing.
  if (!::mkdtemp(templ.data())) return kept;
  kept.folder = templ;
  const std::string base = repo.string() + "/";
  for (std::string_view folder : kLocalOnlyFolders) {
    walk_folder(base + std::string(folder), [&](const FolderEntry& entry) {
      if (entry.kind != EntryKind::file) return WalkStep::go_on;
      const std::string& path = entry.path;
      const std::string rel = path.substr(base.size());
      const fs::path link = kept.folder / rel;
      std::error_code ec;
      fs::create_directories(link.parent_path(), ec);
      struct stat info;
      // A hard link shares its file's inode, so the number recorded here names both until git puts
      // a new file at the path.
      if (::lstat(path.c_str(), &info) == 0 && ::link(path.c_str(), link.c_str()) == 0) {
        kept.files.push_back({rel, info.st_ino});
      }
      return WalkStep::go_on;
    });
  }
  return kept;
}

bool is_kept_link(const fs::path& repo, const std::string& rel_path, const struct stat& info) {
  // One name in the working tree plus one kept link makes two; a count of three means yet another
  // name exists, and the answer is no.
  if (info.st_nlink != 2) return false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(git_dir_of(repo), ec)) {
    if (!entry.path().filename().native().starts_with(kKeptPrefix)) continue;
    struct stat kept;
    // Inode numbers are unique only within one file system, hence the device check too.
    if (::lstat((entry.path() / rel_path).c_str(), &kept) == 0 && kept.st_ino == info.st_ino &&
        kept.st_dev == info.st_dev) {
      return true;
    }
  }
  return false;
}

size_t restore_local_files(const fs::path& repo, const KeptLocalFiles& kept) {
  // Only what git tracks after the pull can have come from the remote; any
  // other change is this machine's own (a capture saving its state meanwhile)
  // and stays.
  auto untracked = untrack_local_only_folders(repo);
  if (!untracked || untracked->empty()) return 0;
  const std::set<std::string> from_remote(untracked->begin(), untracked->end());
  size_t changed = 0;
  std::set<std::string> known;
  for (const KeptFile& file : kept.files) {
    known.insert(file.rel_path);
    if (!from_remote.contains(file.rel_path)) continue;
    const fs::path path = repo / file.rel_path;
    struct stat info;
    // The same inode means the pull did not replace the file, so there is nothing to put back.
    if (::lstat(path.c_str(), &info) == 0 && info.st_ino == file.inode) continue;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (::rename((kept.folder / file.rel_path).c_str(), path.c_str()) == 0) {
      ++changed;
      print_sync_line(fmt::format("Kept the local {} over the remote's", file.rel_path));
    }
  }
  for (const std::string& rel : from_remote) {
    // Files with a kept link were dealt with above; removing them here would delete what was just
    // put back.
    if (known.contains(rel)) continue;
    std::error_code ec;
    if (fs::remove(repo / rel, ec)) {
      ++changed;
      print_sync_line(fmt::format("Removed {} that the remote tracks", rel));
    }
  }
  return changed;
}

}  // namespace penlore
