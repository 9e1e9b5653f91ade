/*
 * Fills a map from path to tree entry, so that each path is judged once and later questions are
 * look-ups. `look_at` stats its paths and hands them to `note`, which answers at once from the
 * index, the link or the raw bytes, or queues the file for git. `settle` then replaces the
 * placeholders of the queued files, so it must follow `note` before `at` is asked about them.
 */
#include "sync/working_tree/working_versions.h"

#include <sys/stat.h>

#include <algorithm>

#include "sync/git/git_runner.h"
#include "sync/working_tree/entry_writes.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Paths per git run: far below the system's limit on a command line.
constexpr size_t kPathsPerRun = 512;

// Not the same as nothing: something stands at the path, but its empty id equals no blob's.
std::optional<TreeEntry> unreadable() { return TreeEntry{"?", ""}; }

const char* file_mode_text(const struct stat& info) {
  return (info.st_mode & S_IXUSR) ? "100755" : "100644";
}

}  // namespace

// An index that cannot be opened or read is dropped: no stat data vouch then, and plain files are
// hashed.
WorkingVersions::WorkingVersions(git_repository* objects, fs::path repo, std::string tree)
    : objects_(objects),
      repo_(std::move(repo)),
      filters_(objects, repo_, std::move(tree)),
      rules_(stat_rules(objects)) {
  git_index* raw = nullptr;
  if (git_repository_index(&raw, objects) == 0) {
    index_.reset(raw);
    if (git_index_read(index_.get(), false) < 0) index_.reset();
  }
  struct stat info;
  if (index_ && git_index_path(index_.get()) && ::stat(git_index_path(index_.get()), &info) == 0) {
    index_mtime_ = info.st_mtim;
  }
}

void WorkingVersions::look_at(const std::vector<std::string>& paths) {
  for (const std::string& rel : paths) {
    struct stat info;
    note(rel, ::lstat((repo_ / rel).c_str(), &info) == 0 ? &info : nullptr);
  }
  settle();
}

void WorkingVersions::note(const std::string& rel, const struct stat* info) {
  // The first look stands: a file changed afterwards keeps its earlier answer for the life of this
  // object.
  if (known_.contains(rel)) return;
  if (!info) {
    known_.emplace(rel, std::nullopt);
    return;
  }
  const fs::path path = repo_ / rel;
  if (!S_ISREG(info->st_mode)) {
    known_.emplace(rel, working_entry(objects_, path));
    return;
  }
  // Stage 0 only: a path in conflict has no such entry, so its file is hashed.
  const git_index_entry* entry =
      index_ ? git_index_get_bypath(index_.get(), rel.c_str(), 0) : nullptr;
  if (entry && entry->mode == GIT_FILEMODE_LINK && !rules_.symlinks) {
    // The plain file git writes for a link: its bytes are the target.
    git_oid oid;
    known_.emplace(rel, git_odb_hashfile(&oid, path.c_str(), GIT_OBJECT_BLOB) == 0
                            ? std::optional(TreeEntry{std::string(kLinkMode), git_oid_tostr_s(&oid)})
                            : unreadable());
    return;
  }
  if (entry && stat_data_vouch(*entry, *info, rules_, index_mtime_)) {
    // The id is the index's, the mode the file's own.
    known_.emplace(rel, TreeEntry{file_mode_text(*info), git_oid_tostr_s(&entry->id)});
    return;
  }
  if (filters_.may_change(rel)) {
    for_git_.emplace_back(rel, file_mode_text(*info));
    // Also keeps a path noted twice from being queued twice.
    known_.emplace(rel, unreadable());  // until `settle`
    return;
  }
  git_oid oid;
  known_.emplace(rel, git_odb_hashfile(&oid, path.c_str(), GIT_OBJECT_BLOB) == 0
                          ? std::optional(TreeEntry{file_mode_text(*info), git_oid_tostr_s(&oid)})
                          : unreadable());
}

void WorkingVersions::settle() {
  const std::vector<std::pair<std::string, const char*>> for_git = std::move(for_git_);
  for_git_.clear();
  // 1100 paths make three runs: 0 to 511, 512 to 1023 and 1024 to 1099.
  for (size_t first = 0; first < for_git.size(); first += kPathsPerRun) {
    const size_t last = std::min(for_git.size(), first + kPathsPerRun);
    // The "--" keeps a path that begins with '-' from being read as an option.
    std::vector<std::string> args = {"hash-object", "--"};
    for (size_t i = first; i < last; ++i) args.push_back(for_git[i].first);
    auto run = run_git(repo_, args);
    std::vector<std::string> ids;
    if (run && run->exit_code == 0 && run->signal == 0) {
      const std::string& out = run->stdout_bytes;
      for (size_t start = 0; start < out.size();) {
        // A last line without a newline ends at the end of the output.
        const size_t end = std::min(out.find('\n', start), out.size());
        ids.push_back(out.substr(start, end - start));
        start = end + 1;
      }
    }
    for (size_t i = first; i < last; ++i) {
      const auto& [rel, mode] = for_git[i];
      git_oid oid;
      // Ids belong to paths by position alone, so one too few or too many discredits the whole
      // run, and each of its files is hashed by the fallback.
      if (ids.size() == last - first && git_oid_fromstr(&oid, ids[i - first].c_str()) == 0) {
        known_[rel] = TreeEntry{mode, ids[i - first]};
      } else {
        // git could not say (a filter that failed): the library's filters.
        known_[rel] = working_entry(objects_, repo_ / rel);
      }
    }
  }
}

std::optional<TreeEntry> WorkingVersions::at(const std::string& rel) {
  auto known = known_.find(rel);
  if (known == known_.end()) {
    look_at({rel});
    // `look_at` leaves an entry for every path, even a missing one, so this finds it.
    known = known_.find(rel);
  }
  return known->second;
}

}  // namespace penlore
