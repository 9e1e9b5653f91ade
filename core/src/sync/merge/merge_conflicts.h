// What a sync kept beside the remote's changes, and how it is named.
//
// When the two sides cannot both stay at a file's name, the fetched side
// keeps the name and the other version is saved beside it as a conflict
// copy, titled as such (remote_wins_merge.h decides which versions those
// are). A note deleted on one side and edited on the other stays, edited.
// One file renamed to two names, one on each side, stands at both. The
// remote's entries where this machine keeps a local-only folder are left
// out. Each of these outcomes is one `KeptKind`, named in the sync's answer
// and in the window's notice through the one table below.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/machine_name.h"
#include "utils/result.h"

namespace penlore {

enum class KeptKind {
  local_copy,         // this machine's version, saved as a conflict copy
  other_copy,         // another machine's version, saved as a conflict copy
  kept_edited_here,   // edited here and deleted on another machine: kept
  kept_deleted_here,  // deleted here and edited on another machine: kept
  duplicate,          // renamed one way here and another way there: at both names
  local_folder,       // tracked by the remote where this machine keeps its own folder
  // Not a kind: how many there are. A table with a row per kind is sized by
  // it, so that a kind without its row fails to compile.
  count,
};

// One outcome: `path` is the copy, the kept note, the second name of a
// duplicate or the local folder; `original` the file a copy was made of,
// or the first name of a duplicate.
struct KeptEntry {
  KeptKind kind = KeptKind::local_copy;
  std::string path;
  std::string original;
  bool operator==(const KeptEntry&) const = default;
};

// What one or more syncs kept, in the order they kept it.
struct MergeResolution {
  std::vector<KeptEntry> entries;

  bool empty() const { return entries.empty(); }
  // The paths of the entries of `kind`.
  std::vector<std::string> paths(KeptKind kind) const;
  // Adds what `later` kept after what this one holds.
  void append(const MergeResolution& later);
  void add(KeptKind kind, std::string path, std::string original = {});
  bool operator==(const MergeResolution&) const = default;
};

// The name of each kind where the window is told of it ("copy",
// "other_copy", "kept_edited_here", "kept_deleted_here", "duplicate",
// "local_folder").
std::string_view kept_kind_name(KeptKind kind);
// The kind of such a name; nothing for another text.
std::optional<KeptKind> kept_kind_of_name(std::string_view name);

// `<name>.conflict-<yyyymmddThhmmss>-<host><ext>` beside `rel_path`: the
// local time stamp and the short host name of the machine whose version
// it is ("remote" when the history does not tell it). Where that is longer
// than `limit` bytes, `<name>` is cut at a character's end so that it is
// not (with `<ext>` where the extension leaves no room for it).
std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host, size_t limit = SIZE_MAX);

// "<title> (conflict copy, <host>, <time>)".
std::string conflict_copy_title(std::string_view title, std::string_view host,
                                std::string_view time);

// The text of a Markdown conflict copy of `original_path`: its front matter
// gets the conflict copy title (from the `title` value, else the title the
// lists derive) and `conflict_copy_of` with `original_path` as text
// (utils/path_text.h: a note stays UTF-8 whatever its original's name); the
// body is left as it is. A text without front matter gets one.
std::string mark_conflict_copy(std::string_view text, std::string_view original_path,
                               std::string_view host, std::string_view time);

// The path a name of `conflict_copy_path` was made from, where it was not
// cut; nothing for another name. Everything after the host is the original's extension
// (".png.md" for a companion note's copy).
std::optional<std::string> conflict_copy_original(std::string_view copy_path);

// "kept 2 local versions as conflict copies: a, b", one part per kind (a
// part per kept note), joined by "; "; empty when there is nothing to tell.
// Paths are named as text (utils/path_text.h). A kind names its first ten
// paths and counts the rest ("…, and 290 more"), so that a sync of many
// conflicts still answers in a line one can read.
std::string conflict_summary(const MergeResolution& kept);

// The conflict-marker lines of `text`, in order: a line of seven or more
// '<' or '>' followed by a blank or the line's end, and a line of seven or
// more '=' inside such a block (an opening line before it, not yet closed,
// and its closing line after it). Elsewhere a line of '=' is Markdown's
// heading underline or a divider, and '<' or '>' run on into a word is no
// marker. git's markers are seven characters, longer where it nests a
// conflict inside another (a file renamed and edited on both sides).
std::vector<std::string_view> conflict_marker_lines(std::string_view text);

}  // namespace penlore
