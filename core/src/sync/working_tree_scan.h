// The paths of a working tree that may differ from git's index, found on
// several threads: every index entry's stat data against the file's, and the
// names in each folder that holds tracked files against the index.
//
// The result is a superset of what git's status finds different in the
// working tree: the status, asked about these paths alone, settles what stat
// data cannot (content hashes of racily clean entries, stat data that
// changed while the content did not), and its ignore rules decide about the
// names the index lacks. A folder the index knows nothing of is named as a
// whole and left to the status, so ignored or nested trees are not walked
// here.
//
// Called on any thread; it starts and joins its own workers and only reads
// the index, which no one may change meanwhile.
#pragma once

#include <git2.h>
#include <time.h>

#include <string>
#include <vector>

namespace penlore {

// What the repository's configuration lets stat data say.
struct StatRules {
  bool trust_ctime = true;     // core.trustctime
  bool trust_filemode = true;  // core.filemode
  bool nanoseconds = true;     // the library keeps nanoseconds in the index
};

// The candidate paths ('/' separated, relative to `workdir`, which ends with
// '/'; a folder with a '/' after it), in no particular order and maybe
// repeated: see candidate_pathspec. `index_mtime` is the modification
// time of the index file the entries were read from: an entry modified at
// or after it may have changed within the same tick, unseen by its stat data.
std::vector<std::string> scan_working_tree(const std::string& workdir, git_index* index,
                                           const StatRules& rules, timespec index_mtime);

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
