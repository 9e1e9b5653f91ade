#include "sync/commit/staging.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <string_view>

#include "storage/files/local_only_paths.h"
#include "sync/commit/timestamp_pass.h"
#include "sync/commit/watched_changes.h"
#include "sync/git/git_dir_flush.h"
#include "sync/git/git_objects.h"
#include "sync/git/object_pack.h"
#include "sync/git/git_runner.h"
#include "sync/machine_name.h"
#include "sync/working_tree/path_kinds.h"
#include "utils/text_file.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

// From this many changed files on, the commit's objects are written as one
// pack (object_pack.h): git keeps what a fetch brings as a pack from 100
// objects on, and a flush per object costs more than one pack from about
// there. Fewer stay loose, each flushed by libgit2, so that a commit per
// save never leaves a pack each.
constexpr size_t kPackedFrom = 100;

// Reads of a file that is written while git reads it.
constexpr int kAddAttempts = 3;
constexpr const char* kChangingWhileRead =
    window_text("written again while it was read; the next sync takes it");

// The file of `before` was written since (its size or times differ).
bool written_since(const struct stat& before, const struct stat& now) {
  return before.st_size != now.st_size || before.st_mtim.tv_sec != now.st_mtim.tv_sec ||
         before.st_mtim.tv_nsec != now.st_mtim.tv_nsec ||
         before.st_ctim.tv_sec != now.st_ctim.tv_sec ||
         before.st_ctim.tv_nsec != now.st_ctim.tv_nsec || before.st_ino != now.st_ino;
}

// Puts the index entry of `rel` back to `committed` (its entry in HEAD's
// tree; none: out of the index), where it holds something else.
Status keep_committed_entry(git_index* index, const std::string& rel,
                            const std::optional<TreeEntry>& committed) {
  const git_index_entry* staged = git_index_get_bypath(index, rel.c_str(), 0);
  if (!committed) {
    if (!staged) return ok_status();
    if (int rc = git_index_remove_bypath(index, rel.c_str()); rc < 0) return git2_error(rc);
    return ok_status();
  }
  git_index_entry entry{};
  if (int rc = git_oid_fromstr(&entry.id, committed->id.c_str()); rc < 0) return git2_error(rc);
  if (staged && git_oid_equal(&staged->id, &entry.id)) return ok_status();
  entry.mode = static_cast<uint32_t>(std::stoul(committed->mode, nullptr, 8));
  entry.path = rel.c_str();
  if (int rc = git_index_add(index, &entry); rc < 0) return git2_error(rc);
  return ok_status();
}

// Adds `rel` to `left_out`, named as of `kind`, once.
void leave_out(std::vector<LeftOutFile>& left_out, const std::string& rel, PathKind kind) {
  for (const LeftOutFile& file : left_out) {
    if (file.path == rel) return;
  }
  left_out.push_back(LeftOutFile{rel, std::string(path_kind_phrase(kind))});
}

bool left_out_kind(PathKind kind) { return path_kind_row(kind).commit == CommitRule::left_out; }

// Names what git's status passes over in `index`: what holds each change
// that waits, at every commit until it is gone, whatever its kind's commit
// does (what the ignore rules keep there too); each submodule, with the
// files written into its folder.
void name_what_status_passes_over(const fs::path& root, git_index* index, PathKinds& kinds,
                                  std::vector<LeftOutFile>& left_out) {
  std::optional<PathKinds> holders;
  for (size_t i = 0, count = git_index_entrycount(index); i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (!entry) continue;
    if (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) {
      if (!holders) holders.emplace(root, index, git_index_owner(index));
      if (auto held = holders->holding(entry->path)) leave_out(left_out, held->first, held->second);
    } else if (entry->mode == GIT_FILEMODE_COMMIT) {
      std::optional<PathKind> kind = kinds.at(entry->path);
      if (!kind || !left_out_kind(*kind)) continue;
      leave_out(left_out, entry->path, *kind);
      for (const std::string& below : kinds.written_below(entry->path)) {
        leave_out(left_out, below, *kind);
      }
    }
  }
}

// Stages exactly the paths git's status reported, so that the working tree
// is walked once per commit: each is added when it is a file now and removed
// from the index when it is gone (a rename is reported as both halves).
// What the table passes over by its name (the local-only folders) is
// skipped and also leaves the index where it was tracked; the temporary file
// of a killed writer is removed, never staged; a path whose kind is left out
// (path_kinds.h), or that lies below such a folder, is named in `left_out`,
// never staged, also where it holds a change that waits; nothing is read
// through a link, and an entry marked as not in the working tree is left as
// it is. `touched` tells whether any entry of `index` was added or removed.
Status stage_changes(const fs::path& root, git_repository* objects, git_index* index,
                     const std::vector<WorkingChange>& changes, ObjectPack& pack,
                     std::vector<LeftOutFile>& left_out, bool& touched) {
  // The entry of a path in HEAD's tree (looked up where a conflict of git's
  // stood).
  std::optional<std::optional<std::string>> head_tree;
  auto committed_entry = [&](const std::string& rel) -> std::optional<TreeEntry> {
    if (!head_tree) {
      const std::optional<std::string> head = resolve_commit(objects, "HEAD");
      auto tree = head ? commit_tree_id(objects, *head) : Result<std::string>(make_error(""));
      head_tree = tree ? std::optional(*tree) : std::nullopt;
    }
    return *head_tree ? tree_entry(objects, **head_tree, rel) : std::nullopt;
  };
  // The status left out what git ignores here: its paths are not asked again.
  PathKinds kinds(root, index);
  auto passed_over = [&](std::string_view rel) {
    const std::optional<PathKind> kind = kinds.named(rel);
    return kind && path_kind_row(*kind).commit == CommitRule::passed_over;
  };
  std::vector<std::string> untracked;
  for (size_t i = 0, count = git_index_entrycount(index); i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (entry && passed_over(entry->path)) untracked.emplace_back(entry->path);
  }
  touched = !untracked.empty();
  for (const std::string& rel : untracked) {
    if (int rc = git_index_remove_bypath(index, rel.c_str()); rc < 0) return git2_error(rc);
  }
  for (const WorkingChange& change : changes) {
    const std::string& rel = change.path;
    if (rel.empty() || passed_over(rel)) continue;
    if (rel.back() == '/') {
      // An untracked folder that git does not enter: another repository.
      const std::string folder = rel.substr(0, rel.size() - 1);
      if (std::optional<PathKind> kind = kinds.at(folder); kind && left_out_kind(*kind)) {
        leave_out(left_out, folder, *kind);
      }
      continue;
    }
    const size_t slash = rel.rfind('/');
    if (is_atomic_write_temp(slash == std::string::npos ? std::string_view(rel)
                                                        : std::string_view(rel).substr(slash + 1))) {
      // Left behind by a writer that was killed: its file is whole.
      remove_abandoned_temp(root / rel);
      continue;
    }
    const auto folder = kinds.above(rel);
    if (folder && left_out_kind(folder->second)) {
      leave_out(left_out, folder->first, folder->second);
      continue;
    }
    // A change that waits for its folder to come back (waiting_writes.h):
    // what stands here is not the entry's version, whatever it holds.
    if (const git_index_entry* entry = git_index_get_bypath(index, rel.c_str(), 0);
        !folder && entry && (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) {
      continue;
    }
    struct stat info;
    // A file that became a folder: its files are reported on their own. A
    // folder that became a file: the files it held are gone (ENOTDIR). Below
    // a link to a folder inside, the files are reached at their own names
    // and are gone from here.
    auto vanished = [&] { return errno == ENOENT || errno == ENOTDIR; };
    const bool gone = folder ? true
                      : ::lstat((root / rel).c_str(), &info) != 0 ? vanished()
                                                                  : S_ISDIR(info.st_mode);
    if (!gone) {
      if (std::optional<PathKind> kind = kinds.at(rel); kind && left_out_kind(*kind)) {
        leave_out(left_out, rel, *kind);
        continue;
      }
      // Conflict markers git left in a note stay out, also where the user
      // marked it resolved (`git add`): its entry keeps the committed version.
      if (left_out_kind(PathKind::conflict_markers) && git_had_conflict_at(index, rel)) {
        const std::optional<TreeEntry> committed = committed_entry(rel);
        if (holds_markers_git_left(objects, index, root, rel, committed)) {
          leave_out(left_out, rel, PathKind::conflict_markers);
          touched = true;
          if (auto kept = keep_committed_entry(index, rel, committed); !kept) return kept;
          continue;
        }
      }
      // git reads the size first and then the bytes: a file written
      // meanwhile reads as neither, and is read again. One that keeps
      // changing waits for the next commit, named; the others go on.
      const struct stat first = info;
      touched = true;
      int rc = git_index_add_bypath(index, rel.c_str());
      for (int retry = 1; rc < 0 && retry < kAddAttempts; ++retry) {
        if (::lstat((root / rel).c_str(), &info) != 0) break;
        rc = git_index_add_bypath(index, rel.c_str());
      }
      if (rc >= 0) {
        if (!pack.is_open()) continue;
        if (Status took = pack.took(static_cast<uint64_t>(info.st_size)); !took) return took;
        continue;
      }
      // core.safecrlf forbids the line endings' change the filter would
      // make: git's own add refuses the file, and the rest goes on.
      if (const git_error* error = git_error_last();
          error && error->klass == GIT_ERROR_FILTER && error->message &&
          std::string_view(error->message).find(" would be replaced by ") != std::string_view::npos) {
        git_error_clear();
        leave_out(left_out, rel, PathKind::safecrlf_refused);
        continue;
      }
      // A file that vanished after the status (an editor's temporary file, a
      // note deleted meanwhile) is staged as deleted.
      if (::lstat((root / rel).c_str(), &info) == 0) {
        if (!written_since(first, info)) return git2_error(rc);
        left_out.push_back(LeftOutFile{rel, kChangingWhileRead});
        continue;
      }
      if (!vanished()) return git2_error(rc);
    }
    touched = true;
    if (int rc = git_index_remove_bypath(index, rel.c_str()); rc < 0) return git2_error(rc);
  }
  name_what_status_passes_over(root, index, kinds, left_out);
  return ok_status();
}

// Moves HEAD's branch (HEAD itself where it names a commit) from `parent`
// (none: the branch is unborn) to `commit`, with the reflog line git writes
// for a commit. Fails where the branch moved meanwhile.
Status move_head_to_commit(git_repository* repo, const git_oid& commit, const git_oid* parent,
                           const std::string& message) {
  const std::string ref = head_reference(repo).value_or("HEAD");
  const std::string summary = message.substr(0, message.find('\n'));
  const std::string log = (parent ? "commit: " : "commit (initial): ") + summary;
  git_reference* raw = nullptr;
  if (int rc = git_reference_create_matching(&raw, repo, ref.c_str(), &commit, parent != nullptr,
                                             parent, log.c_str());
      rc < 0) {
    return git2_error(rc);
  }
  git_reference_free(raw);
  return ok_status();
}

}  // namespace

void sort_left_out(std::vector<LeftOutFile>& left_out) {
  std::sort(left_out.begin(), left_out.end(),
            [](const LeftOutFile& a, const LeftOutFile& b) { return a.path < b.path; });
}

// Adds to `left_out` what the pull just made wait, and the submodules it
// brought, so that the sync that meets them names them.
void name_what_the_pull_passed_over(const fs::path& repo, std::vector<LeftOutFile>& left_out) {
  auto opened = git2_open(repo.string());
  if (!opened) return;
  git_index* raw_index = nullptr;
  if (git_repository_index(&raw_index, opened->get()) < 0) return;
  GitIndexPtr index(raw_index);
  if (git_index_read(index.get(), false) < 0) return;
  PathKinds kinds(repo, index.get());
  name_what_status_passes_over(repo, index.get(), kinds, left_out);
  sort_left_out(left_out);
}

Result<std::optional<GitCommitPtr>> head_commit(git_repository* repo) {
  git_reference* raw_head = nullptr;
  int rc = git_repository_head(&raw_head, repo);
  if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) return std::optional<GitCommitPtr>();
  if (rc < 0) return git2_error(rc);
  GitReferencePtr head(raw_head);
  git_object* raw_commit = nullptr;
  rc = git_reference_peel(&raw_commit, head.get(), GIT_OBJECT_COMMIT);
  if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) return std::optional<GitCommitPtr>();
  if (rc < 0) return git2_error(rc);
  return std::optional<GitCommitPtr>(GitCommitPtr(reinterpret_cast<git_commit*>(raw_commit)));
}

Result<bool> stage_and_commit(const fs::path& repo_path, git_repository* repo, git_index* index,
                              const std::string& message, CommitScope scope,
                              std::vector<LeftOutFile>& left_out, WorkingTreeLook* look) {
  // Best effort: the staging below skips these folders in any case; the
  // status must not list them as new.
  (void)restore_ignore_rules(repo_path);
  // Until the index is written, what was taken from the watcher is only
  // here: a commit that ends before makes the next one compare every file.
  struct Unwritten {
    const fs::path& repo;
    bool written = false;
    ~Unwritten() {
      if (!written) commit_ended_unwritten(repo);
    }
  } unwritten{repo_path};
  // The index file as this commit found it: one that nobody wrote since,
  // with nothing staged, needs no writing (below).
  const fs::path git_dir = git_repository_path(repo);
  const IndexStamp found = index_stamp((git_dir / "index").string());
  // Taken in any case: what the watcher noted until now is in this commit.
  std::optional<std::vector<std::string>> watched = take_watched_changes(repo_path);
  if (scope == CommitScope::every_file) watched.reset();
  auto changes = working_tree_changes(repo, watched ? &*watched : nullptr, look);
  if (!changes) return changes.err();
  // Best effort: a file that cannot be rewritten is committed as it stands.
  (void)fill_changed_today_timestamps(repo_path, *changes);

  // The status read the index from disk; the staging works on the same one.
  if (int rc = git_index_read(index, false); rc < 0) return git2_error(rc);

  ObjectPack pack;
  if (changes->size() >= kPackedFrom) {
    if (Status opened = pack.open(repo); !opened) return opened.err();
  }
  bool touched = false;
  if (auto staged = stage_changes(repo_path, repo, index, *changes, pack, left_out, touched);
      !staged) {
    return staged.err();
  }
  git_oid tree_id;
  if (int rc = git_index_write_tree(&tree_id, index); rc < 0) return git2_error(rc);
  git_tree* raw_tree = nullptr;
  if (int rc = git_tree_lookup(&raw_tree, repo, &tree_id); rc < 0) return git2_error(rc);
  GitTreePtr tree(raw_tree);

  auto parent = head_commit(repo);
  if (!parent) return parent.err();
  std::vector<const git_commit*> parents;
  bool unchanged = false;
  if (*parent) {
    git_tree* raw_parent_tree = nullptr;
    if (int rc = git_commit_tree(&raw_parent_tree, parent->value().get()); rc < 0) {
      return git2_error(rc);
    }
    GitTreePtr parent_tree(raw_parent_tree);
    unchanged = git_oid_equal(git_tree_id(parent_tree.get()), &tree_id);
    parents.push_back(parent->value().get());
  }
  // The commit is written, named by nothing yet, with the objects it
  // holds.
  git_oid commit_id;
  const std::string told = with_machine_trailer(message);
  if (!unchanged) {
    git_signature* raw_signature = nullptr;
    if (int rc = git_signature_now(&raw_signature, kCommitAuthorName, kCommitAuthorEmail);
        rc < 0) {
      return git2_error(rc);
    }
    GitSignaturePtr signature(raw_signature);
    if (int rc = git_commit_create(&commit_id, repo, nullptr, signature.get(), signature.get(),
                                   nullptr, told.c_str(), tree.get(), parents.size(),
                                   parents.empty() ? nullptr : parents.data());
        rc < 0) {
      return git2_error(rc);
    }
  }
  // Nothing to commit, nothing staged, and the index file the one this
  // commit found, which a writer before flushed (the status and the scan
  // write back stat data they settled, unflushed: the file is then another):
  // there is nothing to write and nothing new to flush, no object, no index.
  // The tree this commit computed is HEAD's, whose objects are all there.
  const bool idle =
      unchanged && !touched && index_stamp((git_dir / "index").string()) == found;
  if (!idle) {
    // Every object is on the disk before the index or the branch names it
    // (git_dir_flush.h): the pack, or the folder entries of loose objects
    // in fan-out folders libgit2 made.
    if (pack.is_open()) {
      if (Status written = pack.write(); !written) return written.err();
    } else if (Status flushed = flush_object_folders(git_dir); !flushed) {
      return flushed.err();
    }
    // Written after its tree, so that the index on disk keeps every folder's
    // tree and the next commit rebuilds only the folders it changes.
    if (int rc = git_index_write(index); rc < 0) return git2_error(rc);
    if (Status flushed = flush_git_index(git_dir); !flushed) return flushed.err();
  }
  std::vector<std::string> still_changed;
  for (const LeftOutFile& file : left_out) still_changed.push_back(file.path);
  commit_wrote_index(repo_path, still_changed);
  unwritten.written = true;
  if (unchanged) return false;
  const git_oid* parent_id = parents.empty() ? nullptr : git_commit_id(parents[0]);
  if (Status moved = move_head_to_commit(repo, commit_id, parent_id, told); !moved) {
    return moved.err();
  }
  return true;
}

}  // namespace penlore
