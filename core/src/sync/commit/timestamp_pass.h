// The commit's pass over today's bare dates, limited to what changed: a note
// that has not changed since the last commit cannot have gained a bare date
// since that commit's own pass.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "utils/folder_snapshot.h"
#include "utils/result.h"

struct git_repository;

namespace penlore {

// One path that git's status reports as differing from the last commit: new,
// changed or deleted in the working tree or in git's index (ignored files
// are not reported). `present`: the file exists in the working tree.
struct WorkingChange {
  std::string path;  // relative to the repository, '/' separators
  bool present = true;
  // This user may not read it (or enter its folder): the status is not
  // asked about it, and the commit names it (path_kinds.h).
  bool readable = true;
};

// What a commit that compared every file looked at, for a reader that would
// walk the working tree again: the search index's refresh, whose folders
// the walk went into as well (walked_for_index, data_layout.h).
struct WorkingTreeLook {
  // None where the status looked at the whole working tree itself.
  std::shared_ptr<const FolderSnapshot> walk;
  // The paths found changed: the commit may have rewritten them since the
  // walk (today's dates), so their metadata are to be looked up again.
  std::vector<std::string> changed;
};

// Every path git's status finds changed, with the stat data its index keeps,
// in `repo` (open). Untracked folders are listed file by file. The status is
// asked only about the paths that a scan on several threads (the index's
// stat data against the files, working_tree_scan.h) and the index's
// difference from HEAD leave in doubt. With `changed` (the paths that may
// have changed since the index was last written, as the file watcher saw
// them; a folder with a '/' after it as a whole) those stand for the scan,
// with the index entries that are not plain files. Entries that are no
// file, folder or link (a named pipe, a socket), which the status passes
// over, are added among the asked paths, so that the commit names them; so
// are the files this user may not read (which the status fails on) and the
// folders it may not enter (which the status passes over without a word).
// Without `changed`, `look` (when given) gets what the comparison saw.
Result<std::vector<WorkingChange>> working_tree_changes(
    git_repository* repo, const std::vector<std::string>* changed = nullptr,
    WorkingTreeLook* look = nullptr);

// The stamp of a repository's index file (time, size, file): another stamp
// means another writer replaced it. No file: a size of -1.
struct IndexStamp {
  timespec mtime{};
  off_t size = -1;
  ino_t inode = 0;
  bool operator==(const IndexStamp& other) const;
};
IndexStamp index_stamp(const std::string& file);

// What `working_tree_changes` asks the status about: the candidate paths
// (unsorted, maybe repeated), compared with the index of `stamp`; or, with
// `whole_status`, the whole working tree (no working tree, names matched
// without case, the index replaced while it was compared). Entries whose
// stale stat data the scan settled by their content (working_tree_scan.h)
// are written back to the index file first; `stamp` is then that index's.
struct WorkingTreeCandidates {
  std::vector<std::string> paths;
  IndexStamp stamp;
  bool whole_status = false;
  // How many entries were written back so.
  size_t refreshed = 0;
  // The walk the scan compared with, which went into the search index's
  // folders as well; none with `changed` or `whole_status`.
  std::shared_ptr<const FolderSnapshot> walk;
};
Result<WorkingTreeCandidates> working_tree_candidates(
    git_repository* repo, const std::vector<std::string>* changed = nullptr);

// fill_today_timestamps over the present files of `changes`: a note that
// has not changed since the last commit cannot have gained a bare date since
// that commit's own pass.
Result<uint32_t> fill_changed_today_timestamps(const std::filesystem::path& repo,
                                               const std::vector<WorkingChange>& changes);

}  // namespace penlore
