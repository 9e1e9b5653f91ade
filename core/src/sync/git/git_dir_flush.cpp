#include "sync/git/git_dir_flush.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "utils/folder_walk.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

bool is_fan_out(const std::string& name) {
  return name.size() == 2 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void look_at(const std::string& path, GitFolderLook& look) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  look.folders.push_back({path, info.st_ino, info.st_ctim});
}

}  // namespace

fs::path git_dir_of(const fs::path& repo) {
  const fs::path dot_git = repo / ".git";
  struct stat info;
  if (::lstat(dot_git.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return dot_git;
  auto text = read_file_bytes(dot_git);
  constexpr std::string_view kPrefix = "gitdir: ";
  if (!text || !text->starts_with(kPrefix)) return dot_git;
  std::string target = text->substr(kPrefix.size());
  while (!target.empty() && (target.back() == '\n' || target.back() == '\r')) target.pop_back();
  const fs::path named(target);
  return named.is_absolute() ? named : repo / named;
}

GitFolderLook look_at_git_folders(const fs::path& git_dir) {
  GitFolderLook look;
  const std::string root = git_dir.string();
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
  std::sort(look.folders.begin(), look.folders.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return look;
}

Status flush_changed_git_folders(const fs::path& git_dir, const GitFolderLook& before) {
  PendingFlush pending;
  for (const GitFolderLook::Folder& now : look_at_git_folders(git_dir).folders) {
    auto was = std::lower_bound(before.folders.begin(), before.folders.end(), now.path,
                                [](const auto& folder, const std::string& path) {
                                  return folder.path < path;
                                });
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
