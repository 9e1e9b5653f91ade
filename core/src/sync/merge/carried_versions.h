// The guarantee every merge of a sync is checked against, whatever git did
// and whatever kind of conflict it met: each file version that either side
// wrote since the common commit (added, edited, renamed with or without
// edits, in any folder) is carried by the result.
//
// A version is carried when the result holds the same content at some path
// that the diffs show, or when the result's version of that file holds
// every line the side added to it. "That file" follows the renames git
// finds: where the side's file went in the result, and where the common
// version went. Lines are compared whole; blank lines and the time stamps
// of the front matter (`updated`, `date`, `created`), which the system
// writes itself, are not counted, nor the ignore rules' lines that every
// data directory has. A binary file is carried only as the same bytes.
// Links and submodules hold no text of the user's and are not checked.
//
// The check also finds a file of the common commit that the two sides
// renamed to two different names, both kept in the result (a folder renamed
// one way here and another way there): nothing is lost, but every such note
// stands twice, and the user is told.
//
// Runs git in the data directory on the calling thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "utils/result.h"

namespace penlore {

// The commits a merge joins: `base` is their common commit, or
// kEmptyTreeId when they share none.
struct MergeSides {
  std::string base;
  std::string here;
  std::string there;
};

enum class MergeSide {
  here,   // this machine's commit
  there,  // the fetched one
};

// A version the result does not carry.
struct UncarriedVersion {
  MergeSide side = MergeSide::here;
  std::string path;  // where that side had it
  TreeEntry entry;
};

// One file of the common commit at two names of the result.
struct DuplicatedFile {
  std::string here_path;
  std::string there_path;
};

struct CarryCheck {
  std::vector<UncarriedVersion> uncarried;
  std::vector<DuplicatedFile> duplicates;
};

// One changed path between two trees, as git's diff with renames gives it.
struct PathChange {
  char status = 0;  // A, D, M, T, R (a rename)
  int score = 0;    // a rename's similarity, 0 to 100
  std::string old_mode, new_mode, old_id, new_id, old_path, new_path;
};

// `git diff-tree -r -M` from `from` to `to` (commits or trees): every
// changed path, with the renames git finds within its own merge's limit.
Result<std::vector<PathChange>> diff_trees(const std::filesystem::path& repo,
                                           const std::string& from, const std::string& to);

// Checks results against one pair of sides: what each side wrote since
// their common commit is read once, for every result a pull tries (the
// rebase, the merge, the merge that takes the remote's side).
class CarryChecker {
 public:
  CarryChecker(std::filesystem::path repo, git_repository* objects, MergeSides sides);
  const MergeSides& sides() const { return sides_; }
  // Checks `result_tree`. An error only when git cannot be asked.
  Result<CarryCheck> check(const std::string& result_tree);
  // Whether blob `id` is a version of a file that `side` changed since the
  // common commit (at any path, before or after the change): a text that
  // someone wrote, as opposed to one that git's merge made.
  Result<bool> shows_version(MergeSide side, const std::string& id);

 private:
  Status read_sides();

  std::filesystem::path repo_;
  git_repository* objects_;
  MergeSides sides_;
  bool read_ = false;
  std::string base_tree_;
  std::vector<PathChange> written_[2];  // by MergeSide
};

// The lines of `text` that count as typed, with how often each stands: see
// above. `path` tells an ignore-rules file.
std::vector<std::pair<std::string, int>> typed_line_counts(std::string_view text,
                                                           std::string_view path);

// Whether `result` holds every line that `side` added to `common`, as many
// times as it added it (see above).
bool holds_added_lines(std::string_view common, std::string_view side, std::string_view result,
                       std::string_view path);

}  // namespace penlore
