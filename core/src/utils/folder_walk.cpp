#include "utils/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include "utils/unique_dir.h"

namespace penlore {

namespace {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// `path` holds the folder's path and is extended in place for each entry,
// so that a walk over many files makes no path object per entry.
bool walk_in(std::string& path, const FolderVisitor& visit) {
  UniqueDir dir(::opendir(path.c_str()));
  if (!dir) return true;
  if (path.empty() || path.back() != '/') path.push_back('/');
  const size_t base = path.size();
  // A failing readdir() ends the listing, as the end of the folder would.
  while (const dirent* item = ::readdir(dir.get())) {
    const char* name = item->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    path.resize(base);
    path.append(name);
    // The listing's own type where the file system gives one.
    EntryKind kind;
    switch (item->d_type) {
      case DT_REG: kind = EntryKind::file; break;
      case DT_DIR: kind = EntryKind::folder; break;
      case DT_LNK: kind = EntryKind::link; break;
      case DT_UNKNOWN: {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default: kind = EntryKind::other; break;
    }
    const WalkStep step = visit(FolderEntry{path, kind});
    if (step == WalkStep::stop) return false;
    if (kind == EntryKind::folder && step == WalkStep::go_on && !walk_in(path, visit)) return false;
  }
  return true;
}

}  // namespace

bool walk_folder(const std::string& dir, const FolderVisitor& visit) {
  std::string path = dir;
  return walk_in(path, visit);
}

bool is_regular_file_followed(const FolderEntry& entry) {
  if (entry.kind != EntryKind::link) return entry.kind == EntryKind::file;
  struct stat st;
  return ::stat(entry.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace penlore
