#include "sync/working_tree/path_kinds.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <git2/sys/index.h>
#include <unistd.h>

#include "storage/files/local_only_paths.h"
#include "sync/merge/merge_conflicts.h"
#include "utils/folder_walk.h"
#include "utils/name_limit.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

using CR = CommitRule;
using GR = GuardRule;
using MR = MoveRule;

static_assert(kDataFileLimit == 64ull << 20, "the large file's phrase names the limit");

// One row per kind, in the enum's order.
constexpr PathKindRow kPathKinds[] = {
    {PathKind::note, "a note", CR::staged, GR::admitted, MR::written, ""},
    // git keeps a name's bytes as they are.
    {PathKind::non_utf8_name, "a note whose name is not valid UTF-8", CR::staged, GR::admitted,
     MR::written, ""},
    {PathKind::link_to_file_inside, "a link to a file inside Penlore's folder", CR::staged,
     GR::admitted, MR::written, ""},
    {PathKind::link_to_folder_inside, "a link to a folder inside Penlore's folder", CR::staged,
     GR::admitted, MR::below_waits, ""},
    // Its target is a path of this machine: pushed, it would tell every
    // other machine that path and give it a link to nothing.
    {PathKind::link_to_file_outside, window_text("a link to a file outside Penlore's folder"), CR::left_out,
     GR::admitted, MR::waits, window_text("replace it with a copy of the file to sync it")},
    // git would take the link for the folder and its notes for deleted, and
    // reading through it would commit files that lie outside. Its notes stay
    // in the history as they were; a pull's changes to them wait.
    {PathKind::link_to_folder_outside, window_text("a link to a folder outside Penlore's folder"), CR::left_out,
     GR::admitted, MR::waits, window_text("move the folder back to sync it")},
    // git records no file of another repository: its notes would never
    // reach the remote, and a pull's writes would land in its history.
    {PathKind::own_repository, window_text("a Git repository of its own"), CR::left_out, GR::admitted, MR::waits,
     window_text("move its .git folder out of Penlore's folder to sync its notes")},
    {PathKind::special_file, window_text("not a regular file: a named pipe, a socket or a device"), CR::left_out,
     GR::admitted, MR::waits, window_text("move it out of Penlore's folder")},
    // Hosting services refuse files over 100 MB, and then every later push.
    {PathKind::large_file, window_text("larger than 64 MiB"), CR::left_out, GR::admitted, MR::waits,
     window_text("keep it outside Penlore's folder")},
    // Its other name may lie outside (a key in ~/.ssh): the contained reader
    // refuses it, and a write here would part the two names.
    {PathKind::second_hard_link, window_text("more than one hard link"), CR::left_out, GR::admitted, MR::waits,
     window_text("replace it with a copy of its own to sync it")},
    // What cannot be read can be neither committed nor compared with the
    // remote's version before a pull writes over it.
    {PathKind::unreadable, window_text("not readable by this user (its mode or owner)"), CR::left_out,
     GR::admitted, MR::waits, window_text("give this user read access (chmod u+rX) to sync it")},
    // Left by git where a merge, a stash or a cherry-pick could not join two
    // versions; committed, they would reach every machine as the note's text.
    {PathKind::conflict_markers,
     window_text("a note with conflict markers (<<<<<<<, =======, >>>>>>>) git left in it"), CR::left_out,
     GR::admitted, MR::waits,
     window_text("resolve each conflict (keep the lines you want, remove the marker lines) to sync it")},
    // `git add` refuses it too ("CRLF would be replaced by LF"): its kind is
    // told by the staging alone. A pull writes it as git's checkout does.
    {PathKind::safecrlf_refused, window_text("line endings that core.safecrlf keeps git from changing"),
     CR::left_out, GR::admitted, MR::written,
     window_text("give it the line endings git keeps, or run `git config core.safecrlf warn`, to sync it")},
    // A name another machine's file system holds (a Mac's 255 characters
    // against 255 bytes here): its version waits in the history, never
    // written under a name cut short.
    {PathKind::name_too_long, window_text("a name longer than this computer's file system holds"), CR::left_out,
     GR::admitted, MR::waits, window_text("give it a shorter name on a computer that holds it to sync it here")},
    // What another Git client's `git add -A` makes of a folder that is a
    // repository of its own: git records that repository's commit there and
    // takes none of the notes written into the folder.
    {PathKind::submodule,
     window_text("in a submodule: Git records another repository's commit at that folder, not its notes"),
     CR::left_out, GR::admitted, MR::written,
     window_text("run `git rm --cached` on the folder in Penlore's folder to sync it as a plain folder")},
    // git takes ignored files for disposable and would write over them: the
    // remote's version of such a path waits until it is moved aside.
    {PathKind::ignored, window_text("ignored by git here"), CR::passed_over, GR::admitted, MR::waits,
     window_text("move it aside to take the version the remote holds at its name")},
    {PathKind::local_only, "kept on this machine only", CR::passed_over, GR::taken_out, MR::waits,
     ""},
};

constexpr bool one_path_kind_row_per_kind_in_order() {
  if (std::size(kPathKinds) != static_cast<size_t>(PathKind::count)) return false;
  for (size_t i = 0; i < std::size(kPathKinds); ++i) {
    const PathKindRow& row = kPathKinds[i];
    if (row.kind != static_cast<PathKind>(i) || row.name.empty()) return false;
    // What is left out, or what a change of the remote may wait on, is
    // named with what to do.
    const bool named =
        row.commit == CR::left_out || (row.guard == GR::admitted && row.move == MR::waits);
    if (named != !row.what_to_do.empty()) return false;
  }
  return true;
}
static_assert(one_path_kind_row_per_kind_in_order(),
              "every PathKind needs its row in kPathKinds, in order, with what to do where it is "
              "named");

bool lies_inside(const fs::path& root, const fs::path& path) {
  const auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return end == root.end();
}

}  // namespace

bool readable_by_this_user(const fs::path& path, bool folder) {
  return ::faccessat(AT_FDCWD, path.c_str(), folder ? R_OK | X_OK : R_OK, AT_EACCESS) == 0 ||
         (errno != EACCES && errno != EPERM);
}

bool git_had_conflict_at(git_index* index, const std::string& rel) {
  return git_index_reuc_get_bypath(index, rel.c_str()) != nullptr;
}

bool holds_markers_git_left(git_repository* objects, git_index* index, const fs::path& root,
                            const std::string& rel, const std::optional<TreeEntry>& committed) {
  if (!git_had_conflict_at(index, rel)) return false;
  auto text = read_file_bytes(root / rel);
  if (!text) return false;
  const size_t now = conflict_marker_lines(*text).size();
  if (now == 0) return false;
  std::optional<std::string> before;
  if (committed && is_file_mode(committed->mode)) before = read_blob(objects, committed->id);
  return now > conflict_marker_lines(before.value_or("")).size();
}

PathKind committed_link_kind(const fs::path& root, const std::string& rel,
                             std::string_view target) {
  const fs::path written(target);
  const fs::path lexical =
      (written.is_absolute() ? written : (root / rel).parent_path() / written).lexically_normal();
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (lies_inside(root.lexically_normal(), lexical) ||
      (!ec && lies_inside(canonical_root, lexical))) {
    return PathKind::link_to_file_inside;
  }
  return fs::is_directory(lexical, ec) ? PathKind::link_to_folder_outside
                                       : PathKind::link_to_file_outside;
}

const PathKindRow& path_kind_row(PathKind kind) { return kPathKinds[static_cast<size_t>(kind)]; }

std::string path_kind_phrase(PathKind kind) {
  const PathKindRow& row = path_kind_row(kind);
  std::string phrase(row.name);
  if (!row.what_to_do.empty()) phrase.append("; ").append(row.what_to_do);
  return phrase;
}

PathKind file_kind(std::string_view rel, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return PathKind::special_file;
  if (info.st_nlink > 1) return PathKind::second_hard_link;
  if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > kDataFileLimit) {
    return PathKind::large_file;
  }
  if (!is_valid_utf8(rel)) return PathKind::non_utf8_name;
  return PathKind::note;
}

PathKinds::PathKinds(fs::path root, git_index* index, git_repository* repo)
    : root_(std::move(root)), index_(index), repo_(repo), name_limit_(name_limit(root_)) {
  std::error_code ec;
  canonical_root_ = fs::canonical(root_, ec);
  if (ec) canonical_root_ = root_;
}

std::optional<PathKind> PathKinds::named(std::string_view rel) const {
  if (is_local_only_path(rel)) return PathKind::local_only;
  if (!fits_name_limit(rel, name_limit_)) return PathKind::name_too_long;
  return std::nullopt;
}

std::optional<PathKind> PathKinds::recorded(const std::string& rel) const {
  if (!index_) return std::nullopt;
  const git_index_entry* entry = git_index_get_bypath(index_, rel.c_str(), 0);
  if (entry && entry->mode == GIT_FILEMODE_COMMIT) return PathKind::submodule;
  return std::nullopt;
}

bool PathKinds::ignored(const std::string& rel) {
  if (!repo_) return false;
  int ignored = 0;
  const bool asked = git_ignore_path_is_ignored(&ignored, repo_, rel.c_str()) == 0;
  git_error_clear();
  return asked && ignored;
}

PathKind PathKinds::link_kind(const std::string& rel, const fs::path& path) {
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  if (!ec) {
    const bool inside = lies_inside(canonical_root_, target);
    if (fs::is_directory(target, ec)) {
      return inside ? PathKind::link_to_folder_inside : PathKind::link_to_folder_outside;
    }
    return inside ? PathKind::link_to_file_inside : PathKind::link_to_file_outside;
  }
  // Leads to nothing now. Where files are tracked below it, a folder that
  // is not there (a drive not mounted); else where its name leads.
  size_t at = 0;
  const std::string prefix = rel + "/";
  const bool tracked_below = index_ && git_index_find_prefix(&at, index_, prefix.c_str()) == 0;
  git_error_clear();
  if (tracked_below) return PathKind::link_to_folder_outside;
  const fs::path written = fs::read_symlink(path, ec);
  if (ec) return PathKind::link_to_file_outside;
  const fs::path lexical =
      (written.is_absolute() ? written : path.parent_path() / written).lexically_normal();
  return lies_inside(root_.lexically_normal(), lexical) || lies_inside(canonical_root_, lexical)
             ? PathKind::link_to_file_inside
             : PathKind::link_to_file_outside;
}

std::optional<PathKind> PathKinds::folder_kind(const std::string& rel) {
  auto known = folders_.find(rel);
  if (known != folders_.end()) return known->second;
  std::optional<PathKind> kind;
  const fs::path path = root_ / rel;
  struct stat info;
  if (std::optional<PathKind> by_name = named(rel)) {
    kind = by_name;
  } else if (std::optional<PathKind> in_index = recorded(rel)) {
    kind = in_index;
  } else if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      kind = link_kind(rel, path);
    } else if (S_ISDIR(info.st_mode) && ::lstat((path / ".git").c_str(), &info) == 0) {
      kind = PathKind::own_repository;
    } else if (S_ISDIR(info.st_mode) && !readable_by_this_user(path, true)) {
      kind = PathKind::unreadable;
    }
  }
  folders_.emplace(rel, kind);
  return kind;
}

std::optional<std::pair<std::string, PathKind>> PathKinds::above(const std::string& rel) {
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    std::string folder = rel.substr(0, slash);
    if (std::optional<PathKind> kind = folder_kind(folder)) {
      // A link to a file stands for no folder: nothing lies below it.
      if (*kind == PathKind::link_to_file_inside || *kind == PathKind::link_to_file_outside) {
        continue;
      }
      return std::pair(std::move(folder), *kind);
    }
  }
  return std::nullopt;
}

std::optional<PathKind> PathKinds::of(const std::string& rel, const struct stat& info) {
  if (std::optional<PathKind> kind = named(rel)) return kind;
  if (S_ISDIR(info.st_mode)) return folder_kind(rel);
  if (S_ISLNK(info.st_mode)) return link_kind(rel, root_ / rel);
  const PathKind kind = file_kind(rel, info);
  if ((kind == PathKind::note || kind == PathKind::non_utf8_name) &&
      !readable_by_this_user(root_ / rel, false)) {
    return PathKind::unreadable;
  }
  return kind;
}

std::optional<PathKind> PathKinds::at(const std::string& rel) {
  if (std::optional<PathKind> kind = named(rel)) return kind;
  if (std::optional<PathKind> kind = recorded(rel)) return kind;
  struct stat info;
  if (::lstat((root_ / rel).c_str(), &info) != 0) return std::nullopt;
  std::optional<PathKind> kind = of(rel, info);
  if (kind != PathKind::local_only && ignored(S_ISDIR(info.st_mode) ? rel + "/" : rel)) {
    return PathKind::ignored;
  }
  return kind;
}

std::vector<std::string> PathKinds::written_below(const std::string& folder) {
  std::vector<std::string> written;
  const std::string base = root_.string() + "/";
  walk_folder(base + folder, [&](const FolderEntry& entry) {
    std::string rel = entry.path.substr(base.size());
    if (entry.kind == EntryKind::folder) {
      const bool plain = !rel.ends_with("/.git") && !at(rel);
      return plain ? WalkStep::go_on : WalkStep::skip_folder;
    }
    const std::optional<PathKind> kind = at(rel);
    if (!kind || path_kind_row(*kind).commit == CommitRule::staged) {
      written.push_back(std::move(rel));
    }
    return WalkStep::go_on;
  });
  return written;
}

std::optional<std::pair<std::string, PathKind>> PathKinds::holding(const std::string& rel) {
  if (auto folder = above(rel)) {
    if (path_kind_row(folder->second).move != MoveRule::written) return folder;
  }
  std::optional<PathKind> kind = at(rel);
  if (kind && path_kind_row(*kind).move == MoveRule::waits) return std::pair(rel, *kind);
  return std::nullopt;
}

}  // namespace penlore
