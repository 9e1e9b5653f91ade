/*
 * Compares working files and links with tree entries, and puts such entries in place or removes
 * them. `write` places plain content at once but queues a file that a filter may change;
 * `write_filtered` then has one git run make the queued files, so it has to follow the last
 * `write` of a batch. Both end in `place`, which readies the folders and records the stat data of
 * each entry that succeeded.
 */
#include "sync/working_tree/entry_writes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "sync/git/git2_handles.h"
#include "sync/working_tree/git_checkout.h"
#include "utils/folder_walk.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

std::atomic<void (*)()> g_entry_write_hook{nullptr};

// Climbs from `folder` towards `repo`, which itself stays. The first folder that is not empty or
// cannot be read ends the climb: with `a/b` empty and a file in `a`, only `a/b` goes.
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

// The mode git's checkout gives a new file of `entry`.
mode_t file_mode(const TreeEntry& entry) {
  // With a umask of 022 this gives 0755 for an executable and 0644 for any other file.
  return (entry.mode == "100755" ? 0777 : 0666) & ~current_umask();
}

}  // namespace

std::optional<TreeEntry> working_entry(git_repository* objects, const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  git_oid oid;
  if (S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const std::string target = fs::read_symlink(path, ec).string();
    // git stores a link as a blob of its target's text, so the text is hashed as it stands, with
    // no filter.
    if (ec || git_odb_hash(&oid, target.data(), target.size(), GIT_OBJECT_BLOB) < 0) {
      return TreeEntry{"?", ""};
    }
    return TreeEntry{std::string(kLinkMode), git_oid_tostr_s(&oid)};
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  // Hashing through the repository applies the filters for the path, so a file checked out with
  // converted line ends still gets its blob's id.
  if (git_repository_hashfile(&oid, objects, path.c_str(), GIT_OBJECT_BLOB, nullptr) < 0) {
    return TreeEntry{"?", ""};
  }
  // Only the owner's execute bit counts: 0744 gives "100755", 0654 gives "100644".
  return TreeEntry{(info.st_mode & S_IXUSR) ? "100755" : "100644", git_oid_tostr_s(&oid)};
}

bool same_content(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry) {
  if (!working || !entry) return !working && !entry;
  if (working->id != entry->id) return false;
  // A file whose bytes equal a link's target text has the same blob id, so the kinds are compared
  // too.
  return (working->mode == kLinkMode) == (entry->mode == kLinkMode);
}

bool same_entry(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry) {
  return same_content(working, entry) && (!working || working->mode == entry->mode);
}

void before_each_write() {
  if (auto* hook = g_entry_write_hook.load()) hook();
}

void set_entry_write_hook(void (*hook)()) { g_entry_write_hook = hook; }

// `filters_` is built from the member `repo_`, since the parameter has been moved from by then;
// this relies on `repo_` being declared before `filters_`.
EntryWriter::EntryWriter(git_repository* objects, fs::path repo, std::string tree,
                         PendingFlush& pending)
    : objects_(objects),
      repo_(std::move(repo)),
      pending_(pending),
      filters_(objects, repo_, std::move(tree)) {}

// Calls `put` a second time only after clearing away a folder without files; in every other case
// the first error is returned. `put` must fill the stat data when it succeeds, as that is what
// gets recorded.
Status EntryWriter::place(const std::string& rel,
                          const std::function<Status(const fs::path&, struct stat&)>& put) {
  const fs::path path = repo_ / rel;
  const fs::path folder = path.parent_path();
  if (!folders_ready_.contains(folder.native())) {
    // A folder made here reaches the disk with the batch, by its parent.
    if (Status made = pending_.make_folders(folder); !made) return made;
    folders_ready_.insert(folder.native());
  }
  before_each_write();
  struct stat made;
  Status status = put(path, made);
  if (!status) {
    // A folder that holds no file at any depth (the layout's empty
    // folders) gives way, as it would to git's own checkout.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !holds_no_files(path)) {
      return status;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return make_error(ec.message());
    status = put(path, made);
    if (!status) return status;
  }
  written_.emplace_back(rel, made);
  return status;
}

Status EntryWriter::write(const std::string& rel, const TreeEntry& entry) {
  // A link goes past the filters, which git applies to files only. A queued file is missing from
  // `written()` until `write_filtered` has placed it.
  if (entry.mode != kLinkMode && filters_.may_change(rel)) {
    filtered_.emplace_back(rel, entry);
    return ok_status();
  }
  git_oid oid;
  if (git_oid_fromstr(&oid, entry.id.c_str()) < 0) return git2_error(GIT_ERROR);
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, objects_, &oid); rc < 0) return git2_error(rc);
  GitBlobPtr blob(raw);
  // A view into the blob's own memory: `blob` has to live until `place` returns.
  const std::string_view content(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                 git_blob_rawsize(blob.get()));
  if (entry.mode == kLinkMode) {
    return place(rel, [&](const fs::path& path, struct stat& made) -> Status {
      Status put = pending_.replace_with_link(path, std::string(content));
      // `lstat` takes the data of the link itself, not of its target.
      if (put && ::lstat(path.c_str(), &made) != 0) return make_error(os_error_text(errno));
      return put;
    });
  }
  return place(rel, [&](const fs::path& path, struct stat& made) {
    return pending_.replace_entry(path, content, file_mode(entry), &made);
  });
}

Status EntryWriter::write_filtered(const std::function<void(const std::string&)>& written) {
  if (filtered_.empty()) return ok_status();
  // The queue is emptied before git runs, so after a failure these entries are not tried again by
  // a second call.
  const std::vector<std::pair<std::string, TreeEntry>> entries = std::move(filtered_);
  filtered_.clear();
  auto checkout = GitCheckout::run(objects_, repo_, entries, filters_.attributes_files());
  if (!checkout) return checkout.err();
  for (const auto& [rel, entry] : entries) {
    // `checkout` owns the folder the files are moved out of and must outlive this loop. An error
    // ends the loop, with the files already placed left in place and recorded.
    Status put = place(rel, [&](const fs::path& path, struct stat& made) -> Status {
      Status moved = pending_.replace_with_file(path, checkout->made(rel));
      if (moved && ::lstat(path.c_str(), &made) != 0) return make_error(os_error_text(errno));
      return moved;
    });
    if (!put) return put;
    if (written) written(rel);
  }
  return ok_status();
}

Status remove_entry(const fs::path& repo, const std::string& rel) {
  before_each_write();
  // An entry already gone counts as removed, and its empty folders are still cleared.
  if (::unlink((repo / rel).c_str()) != 0 && errno != ENOENT) return make_error(os_error_text(errno));
  remove_empty_folders(repo, (repo / rel).parent_path());
  return ok_status();
}

}  // namespace penlore
