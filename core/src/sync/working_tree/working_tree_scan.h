// The paths of a working tree that may differ from git's index, found on
// several threads: every index entry's stat data against the file's, and the
// names in each folder that holds tracked files against the index.
//
// The result is a superset of what git's status finds different in the
// working tree: the status, asked about these paths alone, settles what stat
// data cannot (content hashes of racily clean entries, files whose size or
// mode changed), and its ignore rules decide about the names the index
// lacks. A folder the index knows nothing of is named as a whole and left to
// the status, so ignored or nested trees are not walked here.
//
// An entry whose stat data differ while its kind, mode and size agree is
// settled here by its content, on the same threads: a repository copied with
// `cp -a` or restored from a backup (new inodes and change times, maybe
// owners, for every file) is all such entries. A file that still holds the
// entry's blob is not named, and its stat data are handed back to be written
// into the index (`refresh_index_entries`), so that the next scan trusts
// them. The status would settle each on one thread, at a cost per file (the
// attribute look-ups of its filters) many times that of the hashing. The
// file's bytes are compared with the blob as they are: bytes that differ are
// left to the status, which applies the filters (line endings, `ident`);
// equal bytes are unchanged, as the status finds a file whose stat data it
// trusts, even where a filter added since would now rewrite them.
//
// The working tree is walked once (folder_snapshot.h): every folder that
// holds tracked files, and the folders the caller asks for besides (the
// search index's, whose refresh then reads the same walk).
//
// Called on any thread; it starts and joins its own workers and only reads
// the index, which no one may change meanwhile.
#pragma once

#include <git2.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "utils/folder_snapshot.h"
#include "utils/result.h"

namespace penlore {

// What the repository's configuration lets stat data say.
struct StatRules {
  bool trust_ctime = true;     // core.trustctime
  bool trust_filemode = true;  // core.filemode
  bool nanoseconds = true;     // the library keeps nanoseconds in the index
};

// The rules of the repository's configuration (core.trustctime,
// core.filemode) and of the library.
StatRules stat_rules(git_repository* repo);

// Whether the stat data of `entry`, kept in an index file last written at
// `index_mtime`, vouch that the file whose stat data are `now` still holds
// the entry's blob, as git's status trusts them: a plain entry whose data
// all agree, modified before the index was written.
bool stat_data_vouch(const git_index_entry& entry, const struct stat& now, const StatRules& rules,
                     timespec index_mtime);

struct WorkingTreeScan {
  // The candidate paths ('/' separated, relative to the working tree; a
  // folder with a '/' after it), in no particular order and maybe repeated:
  // see candidate_pathspec.
  std::vector<std::string> paths;
  // Entries with stale stat data found unchanged by their content, as they
  // are to be written back: the file's stat data, taken before it was read,
  // in place of the entry's (the path still the scanned index's). Only a
  // file last modified (and, when change times are trusted, last changed)
  // before the scan began is among them: a later write within the same tick
  // of the file's clock would leave the stat data written back as they are.
  std::vector<git_index_entry> refreshed;
  // The walk the scan compared with.
  std::shared_ptr<const FolderSnapshot> walk;
};

// Scans the working tree `workdir` (ends with '/') against `index`.
// `index_mtime` is the modification time of the index file the entries were
// read from: an entry modified at or after it may have changed within the
// same tick, unseen by its stat data, and is named whatever they say. The
// walk also goes into the folders `also_walk` accepts (null: none).
WorkingTreeScan scan_working_tree(const std::string& workdir, git_index* index,
                                  const StatRules& rules, timespec index_mtime,
                                  const FolderSnapshot::Enter& also_walk = nullptr);

// Puts `refreshed` (from a scan of `index`, unchanged since) in the place of
// their entries and writes the index to its file.
Status refresh_index_entries(git_index* index, const std::vector<git_index_entry>& refreshed);

// Tests: `hook` is called at each scan_working_tree; null for none.
void set_working_tree_scan_hook(void (*hook)());

// The index entries that are not plain files in stage 0 (a conflict's
// stages, an entry meant to be added, one kept out of the working tree): the
// status settles them whatever their stat data say.
std::vector<std::string> unplain_index_entries(git_index* index);

// `paths` sorted, without repeats. A name may stand both as a file and as
// a folder ("a" beside "a/": a folder replaced by a file of its name, or
// the other way round): the status is asked about both, the file and the
// folder's contents.
void candidate_pathspec(std::vector<std::string>& paths);

}  // namespace penlore
