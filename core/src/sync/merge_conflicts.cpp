/*
 * Names conflict copies, marks their text, and words what a merge kept as one summary for the
 * user. A copy's path is built around a fixed mark, and the reverse lookup finds the original by
 * that same mark, so the two must change together. Kept entries collect in a MergeResolution in
 * the order they are added. One table gives each kind its short name and its phrases, and its row
 * order is also the order of the summary's parts.
 */
#include "sync/merge_conflicts.h"

#include <fmt/format.h>

#include <algorithm>

#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Both the builder and the reader of copy names use this; with another value, copies already saved
// would no longer be recognized.
constexpr std::string_view kConflictMark = ".conflict-";

// How each kind is named: in the window (`name`) and in a sync's answer,
// for one path and for several (`{}` the count, then the paths), or once
// per path (`each`).
struct KindPhrase {
  KeptKind kind;
  std::string_view name;
  std::string_view one;
  // Formatted with the count first and the joined paths second; a phrase that leaves the count out
  // has to number its placeholder, as local_folder does with {1}.
  std::string_view many;
  // When this is set, each entry becomes a part of its own and `one` and `many` are not used.
  std::string_view each;
};
constexpr KindPhrase kKindPhrases[] = {
    {KeptKind::local_copy, "copy", "kept 1 local version as a conflict copy: {}",
     "kept {} local versions as conflict copies: {}", ""},
    {KeptKind::other_copy, "other_copy", "kept 1 version from another machine as a conflict copy: {}",
     "kept {} versions from another machine as conflict copies: {}", ""},
    {KeptKind::kept_edited_here, "kept_edited_here", "", "",
     "kept {}, edited here and deleted on another machine"},
    {KeptKind::kept_deleted_here, "kept_deleted_here", "", "",
     "kept {}, deleted here and edited on another machine"},
    {KeptKind::duplicate, "duplicate",
     "1 file renamed one way here and another way on another machine is at both names: {}",
     "{} files renamed one way here and another way on another machine are at both names: {}",
     ""},
    {KeptKind::local_folder, "local_folder", "kept this machine's own {} over what the remote tracks there",
     "kept this machine's own {1} over what the remote tracks there", ""},
};

const KindPhrase& phrase_of(KeptKind kind) {
  for (const KindPhrase& phrase : kKindPhrases) {
    if (phrase.kind == kind) return phrase;
  }
  // Reached only by a kind without a row, which would then be named "copy" like a local copy.
  return kKindPhrases[0];
}

}  // namespace

void MergeResolution::append(const MergeResolution& later) {
  entries.insert(entries.end(), later.entries.begin(), later.entries.end());
}

void MergeResolution::add(KeptKind kind, std::string path, std::string original) {
  entries.push_back({kind, std::move(path), std::move(original)});
}

std::vector<std::string> MergeResolution::paths(KeptKind kind) const {
  std::vector<std::string> found;
  for (const KeptEntry& entry : entries) {
    if (entry.kind == kind) found.push_back(entry.path);
  }
  return found;
}

std::string_view kept_kind_name(KeptKind kind) { return phrase_of(kind).name; }

// The reverse of kept_kind_name: the match is exact, and an unknown name gives nothing rather than
// the first row.
std::optional<KeptKind> kept_kind_of_name(std::string_view name) {
  for (const KindPhrase& phrase : kKindPhrases) {
    if (phrase.name == name) return phrase.kind;
  }
  return std::nullopt;
}

std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host) {
  const size_t slash = rel_path.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  // This searches the whole path, so the dot may belong to a folder: in "v1.2/readme" it is at 2,
  // before the name's start at 5, and the copy gets no extension.
  size_t dot = rel_path.rfind('.');
  // A leading dot starts a name, not an extension.
  if (dot == std::string_view::npos || dot <= name_start) dot = rel_path.size();
  return fmt::format("{}{}{}-{}{}", rel_path.substr(0, dot), kConflictMark, stamp, host,
                     rel_path.substr(dot));
}

std::optional<std::string> conflict_copy_original(std::string_view copy_path) {
  // The last mark counts, so a copy of a copy leads back one step:
  // "a.conflict-S-h.conflict-T-k.md" gives "a.conflict-S-h.md".
  const size_t mark = copy_path.rfind(kConflictMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const size_t slash = copy_path.rfind('/');
  // A mark that stands only in a folder's name does not make the file inside it a copy.
  if (slash != std::string_view::npos && mark < slash) return std::nullopt;
  // Neither the stamp nor the host holds a dot: the original's extension
  // (".png.md" for an image's companion note) is all after the first one.
  const size_t dot = copy_path.find('.', mark + kConflictMark.size());
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : copy_path.substr(dot);
  return std::string(copy_path.substr(0, mark)) + std::string(ext);
}

std::string conflict_copy_title(std::string_view title, std::string_view host,
                                std::string_view time) {
  return fmt::format("{} (conflict copy, {}, {})", title, host, time);
}

std::string mark_conflict_copy(std::string_view text, std::string_view original_path,
                               std::string_view host, std::string_view time) {
  std::string title = front_matter_value(text, "title")
                          .value_or(derive_title(fs::path(std::string(original_path)), text));
  // One line: the value ends at the line's end.
  std::replace(title.begin(), title.end(), '\n', ' ');
  std::replace(title.begin(), title.end(), '\r', ' ');
  return set_front_matter_values(text, {{"title", conflict_copy_title(title, host, time)},
                                        {std::string(kConflictCopyOfKey), std::string(original_path)}});
}

// Walks the table outside and the entries inside, which groups the parts by kind while paths of
// one kind keep their order. Local copies a and b with an edited note n added between them give
// "kept 2 local versions as conflict copies: a, b; kept n, edited here and deleted on another
// machine".
std::string conflict_summary(const MergeResolution& kept) {
  std::vector<std::string> parts;
  for (const KindPhrase& phrase : kKindPhrases) {
    std::string joined;
    size_t count = 0;
    for (const KeptEntry& entry : kept.entries) {
      if (entry.kind != phrase.kind) continue;
      if (!phrase.each.empty()) {
        // The phrase comes from the table at run time, hence fmt::runtime; the path is an
        // argument, so braces in it are not read as placeholders.
        parts.push_back(fmt::format(fmt::runtime(phrase.each), entry.path));
        continue;
      }
      if (!joined.empty()) joined += ", ";
      // A duplicate shows both of its names but counts as one file.
      joined += phrase.kind == KeptKind::duplicate ? entry.original + " and " + entry.path : entry.path;
      ++count;
    }
    // Kinds worded per entry leave the count at 0, so neither line adds anything for them.
    if (count == 1) parts.push_back(fmt::format(fmt::runtime(phrase.one), joined));
    if (count > 1) parts.push_back(fmt::format(fmt::runtime(phrase.many), count, joined));
  }
  std::string summary;
  for (const std::string& part : parts) {
    if (!summary.empty()) summary += "; ";
    summary += part;
  }
  return summary;
}

}  // namespace penlore
