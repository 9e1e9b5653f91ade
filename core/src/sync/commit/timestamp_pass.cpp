#include "sync/commit/timestamp_pass.h"

#include <git2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "storage/files/data_layout.h"
#include "storage/files/notes.h"
#include "sync/git/git2_handles.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/working_tree/working_tree_scan.h"
#include "utils/folder_walk.h"

namespace penlore {

namespace {

using GitStatusListPtr =
    std::unique_ptr<git_status_list, Git2Deleter<git_status_list, git_status_list_free>>;
using GitDiffPtr = std::unique_ptr<git_diff, Git2Deleter<git_diff, git_diff_free>>;

// A file of the working tree that differs from the last commit, in the
// working tree itself or in the index.
constexpr unsigned kChangedAndPresent = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED |
                                        GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE |
                                        GIT_STATUS_WT_NEW | GIT_STATUS_WT_MODIFIED |
                                        GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_TYPECHANGE;

constexpr int kStatusAttempts = 5;

// git's status of the whole working tree, or of `paths` alone (each a file
// or a whole folder, taken literally).
Result<std::vector<WorkingChange>> status_changes(git_repository* repo,
                                                  const std::vector<std::string>* paths) {
  git_status_options options = GIT_STATUS_OPTIONS_INIT;
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // The index keeps the stat data of files found unchanged by their content,
  // so that the next status need not read them again.
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                  GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_UPDATE_INDEX;
  std::vector<char*> pathspec;
  if (paths) {
    for (const std::string& path : *paths) pathspec.push_back(const_cast<char*>(path.c_str()));
    options.pathspec = {pathspec.data(), pathspec.size()};
    options.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
  }
  // A file that goes between the status's look at its folder and its
  // reading of the file (an editor's temporary file, rewritten and removed
  // all the time) fails the whole status with "could not find … to open";
  // a new status sees it gone.
  git_status_list* raw = nullptr;
  int rc = GIT_ENOTFOUND;
  for (int attempt = 0; attempt < kStatusAttempts && rc == GIT_ENOTFOUND; ++attempt) {
    rc = git_status_list_new(&raw, repo, &options);
  }
  if (rc < 0) return git2_error(rc);
  GitStatusListPtr list(raw);
  std::vector<WorkingChange> changes;
  const size_t count = git_status_list_entrycount(list.get());
  changes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    if (!entry || entry->status == GIT_STATUS_CURRENT) continue;
    const git_diff_delta* delta =
        entry->index_to_workdir ? entry->index_to_workdir : entry->head_to_index;
    if (!delta || !delta->new_file.path) continue;
    const bool present =
        !(entry->status & GIT_STATUS_WT_DELETED) && (entry->status & kChangedAndPresent);
    changes.push_back(WorkingChange{delta->new_file.path, present});
  }
  return changes;
}

// The paths whose entries in `index` differ from HEAD's tree (staged and
// not yet committed): every entry when HEAD has no commit yet.
Result<std::vector<std::string>> staged_paths(git_repository* repo, git_index* index) {
  GitTreePtr head_tree;
  git_reference* raw_head = nullptr;
  int rc = git_repository_head(&raw_head, repo);
  if (rc == 0) {
    GitReferencePtr head(raw_head);
    git_object* raw_commit = nullptr;
    if (rc = git_reference_peel(&raw_commit, head.get(), GIT_OBJECT_COMMIT); rc < 0) {
      return git2_error(rc);
    }
    GitCommitPtr commit(reinterpret_cast<git_commit*>(raw_commit));
    // The index keeps the tree of every folder it has not changed since it
    // was last written as a tree (each commit leaves it so): then its tree
    // is at hand, and when it is HEAD's no entry needs comparing.
    git_oid index_tree;
    if (git_index_write_tree(&index_tree, index) == 0 &&
        git_oid_equal(&index_tree, git_commit_tree_id(commit.get()))) {
      return std::vector<std::string>();
    }
    git_error_clear();
    git_tree* raw_tree = nullptr;
    if (rc = git_commit_tree(&raw_tree, commit.get()); rc < 0) return git2_error(rc);
    head_tree.reset(raw_tree);
  } else if (rc != GIT_ENOTFOUND && rc != GIT_EUNBORNBRANCH) {
    return git2_error(rc);
  }
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_IGNORE_SUBMODULES;
  git_diff* raw_diff = nullptr;
  if (rc = git_diff_tree_to_index(&raw_diff, repo, head_tree.get(), index, &options); rc < 0) {
    return git2_error(rc);
  }
  GitDiffPtr diff(raw_diff);
  std::vector<std::string> paths;
  const size_t count = git_diff_num_deltas(diff.get());
  for (size_t i = 0; i < count; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    if (delta->old_file.path) paths.emplace_back(delta->old_file.path);
    if (delta->new_file.path &&
        (!delta->old_file.path || std::strcmp(delta->old_file.path, delta->new_file.path) != 0)) {
      paths.emplace_back(delta->new_file.path);
    }
  }
  return paths;
}

// Takes the candidate files this user may not read out of `candidates`: the
// status would fail on the first whose content it must read. Each is a
// change of its own, which the commit names (path_kinds.h).
std::vector<WorkingChange> take_unreadable(git_repository* repo,
                                           std::vector<std::string>& candidates) {
  const std::string workdir = git_repository_workdir(repo);
  std::vector<WorkingChange> taken;
  std::erase_if(candidates, [&](const std::string& candidate) {
    if (candidate.ends_with('/') || readable_by_this_user(workdir + candidate, false)) return false;
    taken.push_back(WorkingChange{candidate, true, false});
    return true;
  });
  return taken;
}

// The entries among `candidates` that git's status passes over without a
// word (it knows files, folders and links only), and those inside the
// candidate folders, whose kind the commit names as left out (path_kinds.h:
// a named pipe, a socket, a device, a folder this user may not enter, named
// with a '/' after it); the commit names each. What the ignore rules keep
// is left to them, and a folder of another kind (ignored, another
// repository) is not entered.
void add_special_files(git_repository* repo, const std::vector<std::string>& candidates,
                       std::vector<WorkingChange>& changes) {
  const std::string workdir = git_repository_workdir(repo);
  PathKinds kinds(workdir, nullptr, repo);
  auto left_out_kind = [](std::optional<PathKind> kind) {
    return kind && path_kind_row(*kind).commit == CommitRule::left_out;
  };
  auto left_out = [&](const std::string& rel) { return left_out_kind(kinds.at(rel)); };
  std::unordered_set<std::string_view> reported;
  for (const WorkingChange& change : changes) reported.insert(change.path);
  std::vector<std::string> found;
  for (const std::string& candidate : candidates) {
    if (candidate.ends_with('/')) {
      const std::string folder = candidate.substr(0, candidate.size() - 1);
      if (const std::optional<PathKind> kind = kinds.at(folder)) {
        if (left_out_kind(kind)) found.push_back(candidate);
        continue;
      }
      walk_folder(workdir + candidate, [&](const FolderEntry& entry) {
        std::string rel = entry.path.substr(workdir.size());
        if (entry.kind == EntryKind::folder) {
          const std::optional<PathKind> kind = kinds.at(rel);
          if (!kind) return WalkStep::go_on;
          if (left_out_kind(kind)) found.push_back(rel + '/');
          return WalkStep::skip_folder;
        }
        if (entry.kind == EntryKind::other && left_out(rel)) found.push_back(std::move(rel));
        return WalkStep::go_on;
      });
      continue;
    }
    if (reported.contains(candidate)) continue;
    struct stat info;
    if (::lstat((workdir + candidate).c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode) && left_out(candidate)) {
      found.push_back(candidate);
    }
  }
  for (std::string& path : found) {
    if (!reported.contains(path)) changes.push_back(WorkingChange{std::move(path), true});
  }
}

}  // namespace

bool IndexStamp::operator==(const IndexStamp& other) const {
  return mtime.tv_sec == other.mtime.tv_sec && mtime.tv_nsec == other.mtime.tv_nsec &&
         size == other.size && inode == other.inode;
}

IndexStamp index_stamp(const std::string& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return IndexStamp{{}, -1, 0};
  return IndexStamp{info.st_mtim, info.st_size, info.st_ino};
}

Result<WorkingTreeCandidates> working_tree_candidates(git_repository* repo,
                                                      const std::vector<std::string>* changed) {
  WorkingTreeCandidates out;
  const char* workdir = git_repository_workdir(repo);
  if (!workdir) {
    out.whole_status = true;
    return out;
  }
  // Taken before the index is read: the racily clean entries are those
  // modified at or after this time.
  const std::string index_file = std::string(git_repository_path(repo)) + "index";
  out.stamp = index_stamp(index_file);
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);
  // Names that differ only in case would need the status's own matching.
  if (git_index_caps(index.get()) & GIT_INDEX_CAPABILITY_IGNORE_CASE) {
    out.whole_status = true;
    return out;
  }
  auto paths = staged_paths(repo, index.get());
  if (!paths) return paths.err();
  WorkingTreeScan scanned;
  if (changed) {
    scanned.paths = unplain_index_entries(index.get());
    scanned.paths.insert(scanned.paths.end(), changed->begin(), changed->end());
  } else {
    scanned = scan_working_tree(workdir, index.get(), stat_rules(repo), out.stamp.mtime,
                                walked_for_index);
  }
  // Another writer replaced the index meanwhile: what was compared is gone.
  if (!(index_stamp(index_file) == out.stamp)) {
    out.whole_status = true;
    return out;
  }
  if (!scanned.refreshed.empty()) {
    // Written at once, whatever comes of the commit: the content of a copied
    // repository's files is read this once.
    if (refresh_index_entries(index.get(), scanned.refreshed)) {
      out.refreshed = scanned.refreshed.size();
    } else {
      // Best effort (another program holds the index's lock): the entries
      // stay refreshed in memory, for the commit's own write.
      git_error_clear();
    }
    out.stamp = index_stamp(index_file);
  }
  out.paths = std::move(*paths);
  out.paths.insert(out.paths.end(), std::make_move_iterator(scanned.paths.begin()),
                   std::make_move_iterator(scanned.paths.end()));
  out.walk = std::move(scanned.walk);
  return out;
}

namespace {

Result<std::vector<WorkingChange>> changes_of(git_repository* repo,
                                              WorkingTreeCandidates& candidates) {
  if (candidates.whole_status) return status_changes(repo, nullptr);
  if (candidates.paths.empty()) return std::vector<WorkingChange>();
  candidate_pathspec(candidates.paths);
  std::vector<WorkingChange> unreadable_files = take_unreadable(repo, candidates.paths);
  auto changes = status_changes(repo, &candidates.paths);
  if (!changes) return changes;
  add_special_files(repo, candidates.paths, *changes);
  changes->insert(changes->end(), std::make_move_iterator(unreadable_files.begin()),
                  std::make_move_iterator(unreadable_files.end()));
  return changes;
}

}  // namespace

Result<std::vector<WorkingChange>> working_tree_changes(git_repository* repo,
                                                        const std::vector<std::string>* changed,
                                                        WorkingTreeLook* look) {
  auto candidates = working_tree_candidates(repo, changed);
  if (!candidates) return candidates.err();
  auto changes = changes_of(repo, *candidates);
  if (changes && look && !changed) {
    look->walk = std::move(candidates->walk);
    look->changed.clear();
    for (const WorkingChange& change : *changes) look->changed.push_back(change.path);
  }
  return changes;
}

Result<uint32_t> fill_changed_today_timestamps(const std::filesystem::path& repo,
                                               const std::vector<WorkingChange>& changes) {
  std::vector<std::string> paths;
  for (const WorkingChange& change : changes) {
    if (change.present && change.readable) paths.push_back(change.path);
  }
  return fill_today_timestamps(repo, paths);
}

}  // namespace penlore
