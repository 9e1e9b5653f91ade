#include "utils/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>

#include "utils/unique_dir.h"

namespace penlore {

namespace {

std::atomic<void (*)(const char*)> g_listing_hook{nullptr};

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

DIR* open_listing(const std::string& path) {
  note_folder_listing(path.c_str());
  return ::opendir(path.c_str());
}

// The kind of the entry at `path` as the listing gives it, looked up where
// the file system gives none; false when it cannot be read.
bool entry_kind(const dirent* item, const std::string& path, EntryKind& kind) {
  switch (item->d_type) {
    case DT_REG: kind = EntryKind::file; return true;
    case DT_DIR: kind = EntryKind::folder; return true;
    case DT_LNK: kind = EntryKind::link; return true;
    case DT_UNKNOWN: {
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) return false;
      kind = kind_of_mode(st.st_mode);
      return true;
    }
    default: kind = EntryKind::other; return true;
  }
}

bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// `path` holds the folder's path and is extended in place for each entry,
// so that a walk over many files makes no path object per entry.
bool walk_in(std::string& path, const FolderVisitor& visit) {
  UniqueDir dir(open_listing(path));
  if (!dir) return true;
  if (path.empty() || path.back() != '/') path.push_back('/');
  const size_t base = path.size();
  // A failing readdir() ends the listing, as the end of the folder would.
  while (const dirent* item = ::readdir(dir.get())) {
    const char* name = item->d_name;
    if (is_dot_entry(name)) continue;
    path.resize(base);
    path.append(name);
    EntryKind kind;
    if (!entry_kind(item, path, kind)) continue;
    const WalkStep step = visit(FolderEntry{path, kind, static_cast<uint64_t>(item->d_ino)});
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

std::vector<ListedEntry> list_folder_entries(const std::string& dir) {
  std::vector<ListedEntry> entries;
  std::string path = dir;
  UniqueDir listing(open_listing(path));
  if (!listing) return entries;
  if (path.empty() || path.back() != '/') path.push_back('/');
  const size_t base = path.size();
  while (const dirent* item = ::readdir(listing.get())) {
    if (is_dot_entry(item->d_name)) continue;
    path.resize(base);
    path.append(item->d_name);
    EntryKind kind;
    if (entry_kind(item, path, kind)) entries.push_back(ListedEntry{item->d_name, kind});
  }
  return entries;
}

void set_folder_listing_hook(void (*hook)(const char* path)) {
  g_listing_hook.store(hook, std::memory_order_relaxed);
}

void note_folder_listing(const char* path) {
  if (auto hook = g_listing_hook.load(std::memory_order_relaxed)) hook(path);
}

bool is_regular_file_followed(const FolderEntry& entry) {
  if (entry.kind != EntryKind::link) return entry.kind == EntryKind::file;
  struct stat st;
  return ::stat(entry.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace penlore
