#include "sync/working_tree/index_and_branch.h"

#include <unordered_set>

#include "sync/git/git2_handles.h"
#include "sync/git/git_dir_flush.h"
#include "sync/working_tree/entry_writes.h"
#include "sync/working_tree/waiting_writes.h"

namespace penlore {
namespace {

git_index_time index_time(const timespec& time) {
  return {static_cast<int32_t>(time.tv_sec), static_cast<uint32_t>(time.tv_nsec)};
}

}  // namespace

Status move_index_and_branch(git_repository* objects, const std::string& branch,
                             const std::string& from, const std::string& to,
                             const std::string& to_tree,
                             const std::vector<std::pair<std::string, struct stat>>& written) {
  git_oid from_id, to_id, tree_id;
  if (git_oid_fromstr(&from_id, from.c_str()) < 0 || git_oid_fromstr(&to_id, to.c_str()) < 0 ||
      git_oid_fromstr(&tree_id, to_tree.c_str()) < 0) {
    return git2_error(GIT_ERROR);
  }
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, objects); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), true); rc < 0) return git2_error(rc);

  std::unordered_set<std::string> written_paths;
  for (const auto& [path, made] : written) written_paths.insert(path);
  // The sync's marks of changes that wait, but where this move wrote the
  // file; a skip-worktree bit of the user's wherever it stands.
  std::vector<std::pair<std::string, uint16_t>> marked;
  for (size_t i = 0, count = git_index_entrycount(index.get()); i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index.get(), i);
    if (!entry || GIT_INDEX_ENTRY_STAGE(entry) != 0 ||
        !(entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) {
      continue;
    }
    const bool ours = has_waiting_mark(*entry);
    if (!ours || !written_paths.contains(entry->path)) {
      marked.emplace_back(entry->path, entry->flags & GIT_INDEX_ENTRY_VALID);
    }
  }

  git_tree* raw_tree = nullptr;
  if (int rc = git_tree_lookup(&raw_tree, objects, &tree_id); rc < 0) return git2_error(rc);
  GitTreePtr tree(raw_tree);
  // Entries that did not change keep their stat data.
  if (int rc = git_index_read_tree(index.get(), tree.get()); rc < 0) return git2_error(rc);
  for (const auto& [path, made] : written) {
    const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
    if (!entry) continue;
    git_index_entry now = *entry;
    now.ctime = index_time(made.st_ctim);
    now.mtime = index_time(made.st_mtim);
    now.dev = static_cast<uint32_t>(made.st_dev);
    now.ino = static_cast<uint32_t>(made.st_ino);
    now.uid = made.st_uid;
    now.gid = made.st_gid;
    now.file_size = static_cast<uint32_t>(made.st_size);
    // It holds its blob: not to be read again as racily clean when the
    // index is written (git's status still looks at a file as new as the
    // index by itself).
    now.flags_extended |= GIT_INDEX_ENTRY_UPTODATE;
    if (int rc = git_index_add(index.get(), &now); rc < 0) return git2_error(rc);
  }
  for (const auto& [path, valid] : marked) {
    const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
    if (!entry) continue;
    git_index_entry kept = *entry;
    kept.flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
    kept.flags |= valid;
    if (int rc = git_index_add(index.get(), &kept); rc < 0) return git2_error(rc);
  }
  // Each entry added above dropped the trees of its folders from the index;
  // every entry still holds the blob of `to_tree`, so its trees are those of
  // `to_tree`, which are all in the object store already. Written with the
  // index, they let the next commit see that nothing is staged without
  // hashing every folder again (best effort: without them it hashes).
  git_oid trees_at_hand;
  if (git_index_write_tree(&trees_at_hand, index.get()) < 0) git_error_clear();
  before_each_write();
  if (int rc = git_index_write(index.get()); rc < 0) return git2_error(rc);
  // The index, and the folder entries of the objects the result names,
  // are on the disk before the branch names the result.
  const std::filesystem::path git_dir = git_repository_path(objects);
  if (Status flushed = flush_git_index(git_dir); !flushed) return flushed;
  if (Status flushed = flush_object_folders(git_dir); !flushed) return flushed;

  before_each_write();
  git_reference* raw_ref = nullptr;
  const std::string message = "reset: moving to " + to;
  if (int rc = git_reference_create_matching(&raw_ref, objects, branch.c_str(), &to_id, 1,
                                             &from_id, message.c_str());
      rc < 0) {
    return git2_error(rc);
  }
  GitReferencePtr moved(raw_ref);
  git_reference* raw_orig = nullptr;
  if (git_reference_create(&raw_orig, objects, "ORIG_HEAD", &from_id, 1, nullptr) == 0) {
    git_reference_free(raw_orig);
  }
  return ok_status();
}

}  // namespace penlore
