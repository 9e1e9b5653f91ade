/*
 * Finds the folders of a repository that changed between two looks and hands them to a
 * PendingFlush. The first look has to be taken before git runs; flush_changed_git_folders takes
 * the second itself and matches the two by path. The index and the `objects` folder have their own
 * functions, which need no look.
 */
#include "sync/git/git_dir_flush.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "storage/files/git_folder.h"
#include "utils/folder_walk.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// "3f" passes; "3F", "info" and "abc" do not.
bool is_fan_out(const std::string& name) {
  return name.size() == 2 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void look_at(const std::string& path, GitFolderLook& look) {
  // lstat does not follow a link, so a link to a folder is left out, as is a path that does not
  // exist.
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  look.folders.push_back({path, info.st_ino, info.st_ctim});
}

}  // namespace

GitFolderLook look_at_git_folders(const fs::path& repo) {
  GitFolderLook look;
  std::vector<fs::path> roots = {git_dir_of(repo)};
  // Outside a linked worktree both paths are the same, and adding it twice would list each folder
  // twice.
  if (fs::path common = git_common_dir_of(repo); common != roots.front()) roots.push_back(common);
  for (const fs::path& folder : roots) {
    const std::string root = folder.string();
    look_at(root, look);
    const std::string objects = root + "/objects";
    look_at(objects, look);
    for (const ListedEntry& entry : list_folder_entries(objects)) {
      if (entry.kind == EntryKind::folder && (is_fan_out(entry.name) || entry.name == "pack")) {
        look_at(objects + "/" + entry.name, look);
      }
    }
    for (const char* below : {"/refs", "/logs"}) {
      look_at(root + below, look);
      walk_folder(root + below, [&](const FolderEntry& entry) {
        if (entry.kind == EntryKind::folder) look_at(entry.path, look);
        return WalkStep::go_on;
      });
    }
  }
  // flush_changed_git_folders searches this list by halves, which needs the order by path.
  std::sort(look.folders.begin(), look.folders.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return look;
}

Status flush_changed_git_folders(const fs::path& repo, const GitFolderLook& before) {
  PendingFlush pending;
  for (const GitFolderLook::Folder& now : look_at_git_folders(repo).folders) {
    auto was = std::lower_bound(before.folders.begin(), before.folders.end(), now.path,
                                [](const auto& folder, const std::string& path) {
                                  return folder.path < path;
                                });
    // The inode tells a folder removed and made again under its old name; the nanoseconds tell two
    // changes within one second.
    const bool same = was != before.folders.end() && was->path == now.path &&
                      was->inode == now.inode && was->changed.tv_sec == now.changed.tv_sec &&
                      was->changed.tv_nsec == now.changed.tv_nsec;
    if (!same) pending.add_folder(now.path);
  }
  return pending.flush();
}

Status flush_git_index(const fs::path& git_dir) {
  PendingFlush pending;
  pending.add_written(git_dir / "index");
  return pending.flush();
}

Status flush_object_folders(const fs::path& git_dir) {
  PendingFlush pending;
  pending.add_folder(git_dir / "objects");
  return pending.flush();
}

}  // namespace penlore
