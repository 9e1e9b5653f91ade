#include "sync/working_tree/entry_writes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "sync/git/git2_handles.h"
#include "utils/folder_walk.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

std::atomic<void (*)()> g_entry_write_hook{nullptr};

void remove_empty_folders(const fs::path& repo, fs::path folder) {
  std::error_code ec;
  while (folder != repo && folder.native().size() > repo.native().size() &&
         fs::is_empty(folder, ec) && !ec) {
    fs::remove(folder, ec);
    folder = folder.parent_path();
  }
}

// A folder that holds no file at any depth (the layout's empty folders): a
// file the move writes may take its place, as git's own checkout would.
bool holds_no_files(const fs::path& folder) {
  return walk_folder(folder.string(), [](const FolderEntry& entry) {
    return entry.kind == EntryKind::folder ? WalkStep::go_on : WalkStep::stop;
  });
}

}  // namespace

std::optional<TreeEntry> working_entry(git_repository* objects, const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  git_oid oid;
  if (S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const std::string target = fs::read_symlink(path, ec).string();
    if (ec || git_odb_hash(&oid, target.data(), target.size(), GIT_OBJECT_BLOB) < 0) {
      return TreeEntry{"?", ""};
    }
    return TreeEntry{std::string(kLinkMode), git_oid_tostr_s(&oid)};
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  if (git_repository_hashfile(&oid, objects, path.c_str(), GIT_OBJECT_BLOB, nullptr) < 0) {
    return TreeEntry{"?", ""};
  }
  return TreeEntry{(info.st_mode & S_IXUSR) ? "100755" : "100644", git_oid_tostr_s(&oid)};
}

bool same_content(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry) {
  if (!working || !entry) return !working && !entry;
  if (working->id != entry->id) return false;
  return (working->mode == kLinkMode) == (entry->mode == kLinkMode);
}

void before_each_write() {
  if (auto* hook = g_entry_write_hook.load()) hook();
}

void set_entry_write_hook(void (*hook)()) { g_entry_write_hook = hook; }

Status write_entry(git_repository* objects, const fs::path& repo, const std::string& rel,
                   const TreeEntry& entry, PendingFlush& pending, CheckoutFilters& filters) {
  git_oid oid;
  if (git_oid_fromstr(&oid, entry.id.c_str()) < 0) return git2_error(GIT_ERROR);
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, objects, &oid); rc < 0) return git2_error(rc);
  GitBlobPtr blob(raw);
  const fs::path path = repo / rel;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return make_error(ec.message());
  before_each_write();
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && holds_no_files(path)) {
    fs::remove_all(path, ec);
    if (ec) return make_error(ec.message());
  }
  const bool may_filter = filters.may_change(rel);
  if (entry.mode == kLinkMode) {
    const std::string target(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                             git_blob_rawsize(blob.get()));
    return pending.replace_with_link(path, target);
  }
  const mode_t mode = (entry.mode == "100755" ? 0777 : 0666) & ~current_umask();
  // The library leaves a binary blob's buffer empty instead of unfiltered;
  // a blob no filter can change is its own file.
  if (!may_filter || git_blob_is_binary(blob.get())) {
    const std::string_view raw_content(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                       git_blob_rawsize(blob.get()));
    return pending.replace_entry(path, raw_content, mode);
  }
  git_buf filtered = GIT_BUF_INIT;
  git_blob_filter_options options = GIT_BLOB_FILTER_OPTIONS_INIT;
  if (int rc = git_blob_filter(&filtered, blob.get(), rel.c_str(), &options); rc < 0) {
    return git2_error(rc);
  }
  const std::string_view content(filtered.ptr ? filtered.ptr : "", filtered.size);
  Status written = pending.replace_entry(path, content, mode);
  git_buf_dispose(&filtered);
  return written;
}

Status remove_entry(const fs::path& repo, const std::string& rel) {
  before_each_write();
  if (::unlink((repo / rel).c_str()) != 0 && errno != ENOENT) return make_error(os_error_text(errno));
  remove_empty_folders(repo, (repo / rel).parent_path());
  return ok_status();
}

}  // namespace penlore
