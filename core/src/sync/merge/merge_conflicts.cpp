#include "sync/merge/merge_conflicts.h"

#include <fmt/format.h>

#include <algorithm>

#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"
#include "utils/name_limit.h"
#include "utils/path_text.h"
#include "utils/text_split.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr std::string_view kConflictMark = ".conflict-";

// How many paths of one kind a sync's answer names before it counts the
// rest.
constexpr size_t kNamedPaths = 10;

// How each kind is named: in the window (`name`) and in a sync's answer,
// for one path and for several (`{}` the count, then the paths), or once
// per path (`each`, with `more` counting those past the first ten).
struct KindPhrase {
  KeptKind kind;
  std::string_view name;
  std::string_view one;
  std::string_view many;
  std::string_view each;
  std::string_view more;
};
// One row per kind, in the enum's order.
constexpr KindPhrase kKindPhrases[] = {
    {KeptKind::local_copy, "copy", "kept 1 local version as a conflict copy: {}",
     "kept {} local versions as conflict copies: {}", "", ""},
    {KeptKind::other_copy, "other_copy",
     "kept 1 version from another machine as a conflict copy: {}",
     "kept {} versions from another machine as conflict copies: {}", "", ""},
    {KeptKind::kept_edited_here, "kept_edited_here", "", "",
     "kept {}, edited here and deleted on another machine",
     "kept {} more, edited here and deleted on another machine"},
    {KeptKind::kept_deleted_here, "kept_deleted_here", "", "",
     "kept {}, deleted here and edited on another machine",
     "kept {} more, deleted here and edited on another machine"},
    {KeptKind::duplicate, "duplicate",
     "1 file renamed one way here and another way on another machine is at both names: {}",
     "{} files renamed one way here and another way on another machine are at both names: {}", "",
     ""},
    {KeptKind::local_folder, "local_folder",
     "kept this machine's own {} over what the remote tracks there",
     "kept this machine's own {1} over what the remote tracks there", "", ""},
};

constexpr bool one_row_per_kind_in_order() {
  if (std::size(kKindPhrases) != static_cast<size_t>(KeptKind::count)) return false;
  for (size_t i = 0; i < std::size(kKindPhrases); ++i) {
    if (kKindPhrases[i].kind != static_cast<KeptKind>(i) || kKindPhrases[i].name.empty())
      return false;
  }
  return true;
}
static_assert(one_row_per_kind_in_order(),
              "every KeptKind needs its row in kKindPhrases, in order");

const KindPhrase& phrase_of(KeptKind kind) { return kKindPhrases[static_cast<size_t>(kind)]; }

// Whether `line` is a run of seven or more `mark`, alone or (when
// `blank_may_follow`) followed by a blank and anything.
bool is_run_of(std::string_view line, char mark, bool blank_may_follow) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  size_t run = 0;
  while (run < line.size() && line[run] == mark) ++run;
  if (run < 7) return false;
  if (run == line.size()) return true;
  return blank_may_follow && line[run] == ' ';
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

std::optional<KeptKind> kept_kind_of_name(std::string_view name) {
  for (const KindPhrase& phrase : kKindPhrases) {
    if (phrase.name == name) return phrase.kind;
  }
  return std::nullopt;
}

std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host, size_t limit) {
  const size_t slash = rel_path.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = rel_path.rfind('.');
  // A leading dot starts a name, not an extension.
  if (dot == std::string_view::npos || dot <= name_start) dot = rel_path.size();
  std::string_view base = rel_path.substr(name_start, dot - name_start);
  std::string_view ext = rel_path.substr(dot);
  const std::string mark = fmt::format("{}{}-{}", kConflictMark, stamp, host);
  if (base.size() + mark.size() + ext.size() > limit) {
    // An extension that leaves no room for the name is cut with it.
    if (mark.size() + ext.size() >= limit) {
      base = rel_path.substr(name_start);
      ext = {};
    }
    base = cut_name(base, limit > mark.size() + ext.size() ? limit - mark.size() - ext.size() : 0);
  }
  return fmt::format("{}{}{}{}", rel_path.substr(0, name_start), base, mark, ext);
}

std::optional<std::string> conflict_copy_original(std::string_view copy_path) {
  const size_t mark = copy_path.rfind(kConflictMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const size_t slash = copy_path.rfind('/');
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
  return set_front_matter_values(text,
                                 {{"title", conflict_copy_title(title, host, time)},
                                  {std::string(kConflictCopyOfKey), shown_text(original_path)}});
}

std::string conflict_summary(const MergeResolution& kept) {
  std::vector<std::string> parts;
  for (const KindPhrase& phrase : kKindPhrases) {
    std::string joined;
    size_t count = 0;
    for (const KeptEntry& entry : kept.entries) {
      if (entry.kind != phrase.kind) continue;
      ++count;
      if (count > kNamedPaths) continue;
      const std::string path = shown_text(entry.path);
      if (!phrase.each.empty()) {
        parts.push_back(fmt::format(fmt::runtime(phrase.each), path));
        continue;
      }
      if (!joined.empty()) joined += ", ";
      joined +=
          phrase.kind == KeptKind::duplicate ? shown_text(entry.original) + " and " + path : path;
    }
    const size_t unnamed = count > kNamedPaths ? count - kNamedPaths : 0;
    if (!phrase.each.empty()) {
      if (unnamed > 0) parts.push_back(fmt::format(fmt::runtime(phrase.more), unnamed));
      continue;
    }
    if (unnamed > 0) joined += fmt::format(", and {} more", unnamed);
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

std::vector<std::string_view> conflict_marker_lines(std::string_view text) {
  // Every marker line holds one of these; most texts hold neither.
  if (text.find("<<<<<<<") == std::string_view::npos &&
      text.find(">>>>>>>") == std::string_view::npos) {
    return {};
  }
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<size_t> markers;
  // The separators seen inside each open block, innermost last: they count
  // once their block closes.
  std::vector<std::vector<size_t>> open_blocks;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (is_run_of(lines[i], '<', true)) {
      markers.push_back(i);
      open_blocks.emplace_back();
    } else if (is_run_of(lines[i], '>', true)) {
      markers.push_back(i);
      if (open_blocks.empty()) continue;
      markers.insert(markers.end(), open_blocks.back().begin(), open_blocks.back().end());
      open_blocks.pop_back();
    } else if (!open_blocks.empty() && is_run_of(lines[i], '=', false)) {
      open_blocks.back().push_back(i);
    }
  }
  std::sort(markers.begin(), markers.end());
  std::vector<std::string_view> found;
  for (size_t i : markers) found.push_back(lines[i]);
  return found;
}

}  // namespace penlore
