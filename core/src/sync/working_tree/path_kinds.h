// Every kind of path the working tree of a data directory can hold, one row
// each: whether a commit takes it, what a pull does where the remote changes
// it (the guard of remote_history.h, which admits the remote's commit, and
// the move of working_tree_move.h, which writes it), and the words that name
// it where the sync cannot carry it. The commit, the guard and the move find
// a path's kind here and act by its row alone; a path no other row fits is a
// note, so that a case nobody listed falls into a row, never through.
//
// A path the sync cannot carry, and one where a change of the remote waits,
// is named, with its cause and what to do, by every sync that meets it, and
// stops nothing else: the other files still pull and push, on this machine
// and on every other. Nothing is ever read or written through a link, and
// nothing of a machine's own paths (a link's target outside the folder)
// reaches the remote.
//
// `PathKinds` tells a path's kind by its name (a local-only folder, a name
// too long for the file system here), by git's index (a submodule), by the
// file system (lstat, never following a link to read) and by git's ignore
// rules, and remembers each folder it looked at; one serves one commit or
// one pull on the calling thread.
#pragma once

#include <git2.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/files/data_file_read.h"
#include "sync/git/git_objects.h"

namespace penlore {

enum class PathKind {
  note,                    // a regular file of one name, at most 64 MiB
  non_utf8_name,           // such a file whose name is not valid UTF-8
  link_to_file_inside,     // a link to a file of the folder (or to nothing there)
  link_to_folder_inside,   // a link to a folder of the folder
  link_to_file_outside,    // a link to a file outside the folder (or to nothing there)
  link_to_folder_outside,  // a folder moved elsewhere and linked back
  own_repository,          // a folder that is a Git repository of its own
  special_file,            // a named pipe, a socket, a device
  large_file,              // a regular file over 64 MiB
  second_hard_link,        // a regular file with another name (maybe outside)
  unreadable,              // a file or folder this machine's user may not read
  conflict_markers,        // a note holding conflict markers git left where it could not merge
  safecrlf_refused,        // a note whose line endings core.safecrlf keeps git from changing
  name_too_long,           // a name longer than the file system here holds
  submodule,               // a folder the history keeps as another repository's commit
  ignored,                 // a file or folder git's ignore rules keep out
  local_only,              // a folder of the layout that stays on this machine
  // Not a kind: how many there are. The table below has a row per kind,
  // sized by it, so that a kind without its row fails to compile.
  count,
};

// What a commit does with a path of the kind.
enum class CommitRule {
  staged,       // committed as it stands (a link as the link: git keeps its target's name)
  left_out,     // never staged; named with the row's phrase by every sync that meets it
  passed_over,  // never staged nor named: kept here by the user's rules or the layout's
};

// What the pull's guard does where the remote adds or changes something at
// the path or below it.
enum class GuardRule {
  admitted,   // the remote's commit may come in
  taken_out,  // the remote's entries there are taken out of what comes in
};

// What the move writes where the remote changes the path or something below
// it, once this machine's version is committed.
enum class MoveRule {
  written,      // the remote's version, as git's checkout would write it
  below_waits,  // the link itself is written; a change below it waits (no write goes through a
                // link)
  waits,        // nothing at or below it: the change waits until the path is of a kind that is
                // written, and is written then (a version of this machine's kept as a copy)
};

struct PathKindRow {
  PathKind kind;
  // What it is, in the words the sync's answers and the README use.
  std::string_view name;
  CommitRule commit;
  GuardRule guard;
  MoveRule move;
  // Where the sync cannot carry it, or a change of the remote waits on it,
  // what to do so that it can (or so that the answer stops naming it);
  // empty for the kinds that are carried or kept out by the user's own
  // choice and on which nothing waits.
  std::string_view what_to_do;
};

// The row of `kind`.
const PathKindRow& path_kind_row(PathKind kind);

// The words a sync's answer names a path of `kind` with: its name, then
// what to do ("a Git repository of its own; move its .git folder …").
std::string path_kind_phrase(PathKind kind);

// The kind of an entry that is no folder and no link, by the metadata of its
// own name (lstat) and its repository-relative name.
PathKind file_kind(std::string_view rel, const struct stat& info);

// Whether this process's user may read the file, or list and enter the
// folder, at `path` (its mode, owner, access lists; root may read all). An
// entry that is gone, or a look that fails for another cause, counts as
// readable: the reader that opens it says what is wrong.
bool readable_by_this_user(const std::filesystem::path& path, bool folder);

// Whether git had `rel` unmerged in `index` (a merge, a stash, a cherry-pick
// that stopped on a conflict there), resolved since: its resolve-undo record.
bool git_had_conflict_at(git_index* index, const std::string& rel);

// Whether the regular file `rel` of the working tree `root` holds conflict
// markers git left in it: git had the path unmerged (`index` keeps how, in
// its resolve-undo record, until a checkout or merge of git's clears it) and
// the file holds more conflict-marker lines (merge_conflicts.h) than its
// committed version `committed` (in `objects`; none for a new file). Lines a
// user typed that read as markers (a note on resolving conflicts) stand
// where git had no conflict, and are theirs to commit. The file is read only
// where such a record is.
bool holds_markers_git_left(git_repository* objects, git_index* index,
                            const std::filesystem::path& root, const std::string& rel,
                            const std::optional<TreeEntry>& committed);

// The kind of a link committed at `rel` whose target is `target`, as the
// working tree `root` of this machine would hold it: inside when the target
// names a path inside the folder, else outside (of a folder when one stands
// there now).
PathKind committed_link_kind(const std::filesystem::path& root, const std::string& rel,
                             std::string_view target);

// Finds the kind of paths of one working tree; each folder is looked at once.
class PathKinds {
 public:
  // `index` (git's, may be null) tells a link whose folder is not there now
  // (a drive not mounted) that stands where files are tracked, and the
  // submodules; `repo` (may be null) answers whether a path is ignored.
  explicit PathKinds(std::filesystem::path root, git_index* index = nullptr,
                     git_repository* repo = nullptr);

  // The kind `rel` is of by its name alone, whatever stands there: a
  // local-only folder or a path below one, a name too long for the file
  // system here; nothing for any other.
  std::optional<PathKind> named(std::string_view rel) const;
  // The kind git's index records at `rel`, whatever stands there: a
  // submodule; nothing for any other, or without an index.
  std::optional<PathKind> recorded(const std::string& rel) const;
  // The kind of what stands at `rel` now (or of its name, or of what the
  // index records there); nothing when nothing stands there, or an ordinary
  // folder. Ignored paths are told only with a repository.
  std::optional<PathKind> at(const std::string& rel);
  // The same for what lstat found there (`info`), ignore rules not asked.
  std::optional<PathKind> of(const std::string& rel, const struct stat& info);
  // The nearest folder strictly above `rel` that is not an ordinary folder
  // (a link, a repository of its own), and its kind.
  std::optional<std::pair<std::string, PathKind>> above(const std::string& rel);
  // Where a pull may not write `rel` now: the nearest folder above whose
  // row lets no change below it be written, or `rel` itself when what
  // stands there may not be written over (MoveRule::waits); its kind.
  std::optional<std::pair<std::string, PathKind>> holding(const std::string& rel);
  // Whether git's ignore rules keep `rel` out (false without a repository).
  bool ignored(const std::string& rel);
  // What a commit would take below `folder` were it a plain folder: the
  // notes and links written there, by their paths; a folder of another
  // kind below it is not entered, git's own folder neither.
  std::vector<std::string> written_below(const std::string& folder);

 private:
  std::optional<PathKind> folder_kind(const std::string& rel);
  PathKind link_kind(const std::string& rel, const std::filesystem::path& path);

  std::filesystem::path root_;
  git_index* index_;
  git_repository* repo_;
  std::filesystem::path canonical_root_;
  size_t name_limit_;
  std::map<std::string, std::optional<PathKind>> folders_;
};

}  // namespace penlore
