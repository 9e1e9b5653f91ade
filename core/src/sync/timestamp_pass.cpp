/*
 * Turns git's status into the list of paths that the pass over today's bare dates has to look at.
 * The status is read once into changes that include deletions, and deleted files are dropped just
 * before the paths go to fill_today_timestamps. A caller that already holds such a list can pass
 * it in, which spares a second status.
 */
#include "sync/timestamp_pass.h"

#include <git2.h>

#include <memory>

#include "storage/files/notes.h"
#include "sync/git2_handles.h"

namespace penlore {

namespace {

using GitStatusListPtr =
    std::unique_ptr<git_status_list, Git2Deleter<git_status_list, git_status_list_free>>;

// A file of the working tree that differs from the last commit, in the
// working tree itself or in the index.
constexpr unsigned kChangedAndPresent = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED |
                                        GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE |
                                        GIT_STATUS_WT_NEW | GIT_STATUS_WT_MODIFIED |
                                        GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_TYPECHANGE;

}  // namespace

// Deletions stay in the result with `present` false, so callers that open the files must filter on
// it. The call can write the index file, because refreshed stat data is saved there.
Result<std::vector<WorkingChange>> working_tree_changes(git_repository* repo) {
  git_status_options options = GIT_STATUS_OPTIONS_INIT;
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // The index keeps the stat data of files found unchanged by their content,
  // so that the next status need not read them again.
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                  GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_UPDATE_INDEX;
  git_status_list* raw = nullptr;
  if (int rc = git_status_list_new(&raw, repo, &options); rc < 0) return git2_error(rc);
  GitStatusListPtr list(raw);
  std::vector<WorkingChange> changes;
  const size_t count = git_status_list_entrycount(list.get());
  changes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    if (!entry || entry->status == GIT_STATUS_CURRENT) continue;
    // A file staged and not touched since has no index-to-workdir delta, so its path comes from
    // the head-to-index one.
    const git_diff_delta* delta =
        entry->index_to_workdir ? entry->index_to_workdir : entry->head_to_index;
    if (!delta || !delta->new_file.path) continue;
    // A file staged as new and then deleted from disk carries INDEX_NEW and WT_DELETED, and is not
    // present. One removed from the index but kept on disk carries INDEX_DELETED and WT_NEW, and
    // is.
    const bool present =
        !(entry->status & GIT_STATUS_WT_DELETED) && (entry->status & kChangedAndPresent);
    changes.push_back(WorkingChange{delta->new_file.path, present});
  }
  return changes;
}

Result<std::vector<std::string>> changed_since_last_commit(const std::filesystem::path& repo) {
  auto opened = git2_open(repo.string());
  if (!opened) return opened.err();
  auto changes = working_tree_changes(opened->get());
  if (!changes) return changes.err();
  std::vector<std::string> paths;
  for (WorkingChange& change : *changes) {
    if (change.present) paths.push_back(std::move(change.path));
  }
  return paths;
}

Result<uint32_t> fill_changed_today_timestamps(const std::filesystem::path& repo) {
  auto changed = changed_since_last_commit(repo);
  // The status error is dropped here: the wider pass costs more reading but skips no changed file.
  if (!changed) return fill_today_timestamps(repo);
  return fill_today_timestamps(repo, *changed);
}

Result<uint32_t> fill_changed_today_timestamps(const std::filesystem::path& repo,
                                               const std::vector<WorkingChange>& changes) {
  std::vector<std::string> paths;
  for (const WorkingChange& change : changes) {
    if (change.present) paths.push_back(change.path);
  }
  return fill_today_timestamps(repo, paths);
}

}  // namespace penlore
