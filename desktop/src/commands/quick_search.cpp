#include "commands/quick_search.h"

#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "storage/database.h"
#include "storage/document_fields.h"
#include "storage/document_time.h"
#include "storage/index_keeper.h"
#include "storage/title_rows.h"
#include "utils/folder_walk.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The quick search's kind of a file, by the first prefix of its path that
// applies; everything else (cursor-config and favorites included) is a note.
std::string quick_source_type(std::string_view rel) {
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"conversations", "conversation"}, {"clips", "clip"},    {"plans", "plan"},
      {"claude-config", "config"},       {"imports", "import"},
  };
  for (const auto& [prefix, type] : kPrefixes) {
    if (rel.substr(0, prefix.size()) == prefix) return std::string(type);
  }
  return "note";
}

// The index rows the search may take titles from. Never creates the index:
// the quick search needs none.
struct KnownRows {
  std::unordered_map<std::string, TitleRow> rows;
  // The file watcher holds every row current: no file's metadata is needed.
  bool vouched = false;
};

std::optional<KnownRows> known_rows(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_regular_file(index_db_path(root), ec)) return std::nullopt;
  auto db = open_index(root);
  if (!db) return std::nullopt;
  auto built = has_index_time(*db);
  if (!built || !*built) return std::nullopt;
  KnownRows known;
  // Writes the changes queued so far, as a search does; without a trusted
  // keeper each row is checked against its file's metadata instead (and a
  // start-up pass that is arming it is left alone).
  if (auto keeper = find_index_keeper(root); keeper && keeper->trusted()) {
    known.vouched = keeper->catch_up();
  }
  auto rows = read_title_rows(*db);
  if (!rows) return std::nullopt;
  known.rows = std::move(*rows);
  return known;
}

// The row of a regular file when it is still the file's.
const TitleRow* current_row(const KnownRows* known, const std::string& rel, const char* full) {
  if (!known) return nullptr;
  auto it = known->rows.find(rel);
  if (it == known->rows.end()) return nullptr;
  if (known->vouched) return &it->second;
  struct stat st;
  if (::stat(full, &st) != 0) return nullptr;
  return title_row_current(it->second, *file_stamp(st).identity) ? &it->second : nullptr;
}

}  // namespace

std::vector<SearchResult> quick_search(const fs::path& root, const std::string& query,
                                       uint64_t limit) {
  const std::string needle = to_lower(query);
  const std::optional<KnownRows> known = known_rows(root);
  std::vector<SearchResult> results;
  walk_folder(root.native(), [&](const FolderEntry& entry) {
    // Folders are walked into; a link to one is no file.
    if (entry.kind == EntryKind::folder || !is_markdown_name(entry.path)) return WalkStep::go_on;
    const fs::path path(entry.path);
    std::error_code ec;
    if (entry.kind == EntryKind::link && fs::is_directory(path, ec)) return WalkStep::go_on;
    std::string rel = path.lexically_relative(root).generic_string();
    // Bookkeeping files never show up, wherever the name occurs in the path.
    if (rel.find(".metadata") != std::string::npos) return WalkStep::go_on;
    const std::string stem = path.stem().string();

    // Rows exist for regular files only; a link is read through.
    const TitleRow* row = entry.kind == EntryKind::file
                              ? current_row(known ? &*known : nullptr, rel, entry.path.c_str())
                              : nullptr;
    std::optional<std::string> text;
    std::string title;
    if (row) {
      title = row->title;
    } else {
      auto read = read_utf8_file(path);
      if (read) text = std::move(*read);
      // derive_title falls back to the stem when no "# " line exists.
      title = text ? derive_title(path, *text) : stem;
    }

    if (to_lower(stem).find(needle) != std::string::npos ||
        to_lower(title).find(needle) != std::string::npos) {
      SearchResult result{quick_source_type(rel), std::move(title), std::move(rel), stem, "", 0};
      if (row) {
        result.date = row->activity_at;
        result.activity_ms = row->activity_ts;
      } else {
        const fs::file_time_type mtime = fs::last_write_time(path, ec);
        if (!ec) {
          ActivityTime time =
              document_time(text ? std::string_view(*text) : std::string_view(), mtime);
          result.date = std::move(time.activity_at);
          result.activity_ms = time.activity_ts;
        }
      }
      results.push_back(std::move(result));
    }
    return results.size() < limit ? WalkStep::go_on : WalkStep::stop;
  });
  sort_newest_first(results);
  return results;
}

}  // namespace penlore
