#include "commands/search/quick_search.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "storage/files/data_layout.h"
#include "storage/files/document_time.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"
#include "storage/index/title_rows.h"
#include "sync/data_dir_reader.h"
#include "utils/folder_walk.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The file name of a Markdown path without its ".md" (the path's stem).
std::string_view markdown_stem(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.size() - 3);
}

// Whether the lower-cased stem or title holds the (lower-cased) needle.
bool quick_match(std::string_view stem, std::string_view title, const std::string& needle) {
  return lower_contains(stem, needle) || lower_contains(title, needle);
}

// The index rows the search may take titles from. Never creates the index:
// the quick search needs none.
struct KnownRows {
  std::shared_ptr<const TitleRows> rows;
  // The file watcher holds every row current: a file the index takes is
  // known by its row alone, and one without a row does not match.
  bool vouched = false;
  // The watcher's walk of the data directory, current as its rows are.
  std::shared_ptr<WalkCache> walk;
};

// The rows kept between searches while the file watcher vouches for them.
TitleRowCache& vouched_rows() {
  static auto* cache = new TitleRowCache();
  return *cache;
}

std::optional<KnownRows> known_rows(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_regular_file(index_db_path(root), ec)) return std::nullopt;
  // Writes the changes queued so far, as a search does, and takes the rows
  // kept since the last search unless the index changed since; without a
  // trusted keeper each row is checked against its file's metadata instead
  // (and a start-up pass that is arming it is left alone).
  if (auto keeper = find_index_keeper(root); keeper && keeper->trusted() && keeper->catch_up()) {
    if (auto rows = vouched_rows().current(root)) {
      return KnownRows{std::move(rows), true, keeper->walk_cache()};
    }
    return std::nullopt;
  }
  auto db = open_index(root);
  if (!db) return std::nullopt;
  auto built = has_index_time(*db);
  if (!built || !*built) return std::nullopt;
  auto rows = read_title_rows(*db);
  if (!rows) return std::nullopt;
  return KnownRows{std::make_shared<const TitleRows>(std::move(*rows)), false, nullptr};
}

// What the index knows of a walked file.
enum class RowAnswer { none, matches, no_match };

// The row of a regular file when it is still the file's. With a vouching
// keeper a file the full reindex takes has a current row, or does not match.
RowAnswer current_row(const KnownRows* known, const std::string& needle, std::string_view rel,
                      const FolderEntry& entry, const TitleRow*& row) {
  // Rows exist for regular files only; a link is read through.
  if (!known || entry.kind != EntryKind::file) return RowAnswer::none;
  auto it = known->rows->find(rel);
  if (known->vouched) {
    if (it == known->rows->end()) {
      return indexed_folder_of(rel) && !is_excluded_text(entry.path) ? RowAnswer::no_match
                                                                      : RowAnswer::none;
    }
  } else {
    if (it == known->rows->end()) return RowAnswer::none;
    struct stat st;
    if (::stat(entry.path.c_str(), &st) != 0) return RowAnswer::none;
    if (!title_row_current(it->second, *file_stamp(st).identity)) return RowAnswer::none;
  }
  if (!quick_match(markdown_stem(rel), it->second.title, needle)) return RowAnswer::no_match;
  row = &it->second;
  return RowAnswer::matches;
}

}  // namespace

std::vector<SearchResult> quick_search(const fs::path& root, const std::string& query,
                                       uint64_t limit) {
  const std::string needle = to_lower(query);
  const std::optional<KnownRows> known = known_rows(root);
  // Without a watcher that follows every change, the data directory is
  // walked as it is now.
  WalkCache* cache = known && known->walk ? known->walk.get() : nullptr;
  const std::string& root_text = cache ? cache->root() : root.native();
  // The walk's paths are the root's text, '/' and the names below it.
  const size_t rel_start = root_text.size() + (root_text.ends_with('/') ? 0 : 1);
  std::vector<SearchResult> results;
  const DataFileReader reader = data_dir_reader(root);
  const FolderVisitor visit = [&](const FolderEntry& entry) {
    const std::string_view rel = std::string_view(entry.path).substr(rel_start);
    // Bookkeeping files never show up, wherever the name occurs in the path:
    // nothing below such a folder does either.
    if (entry.kind == EntryKind::folder) {
      return rel.find(".metadata") == std::string::npos ? WalkStep::go_on : WalkStep::skip_folder;
    }
    if (!is_markdown_name(entry.path)) return WalkStep::go_on;
    std::error_code ec;
    // A link to a folder is no file.
    if (entry.kind == EntryKind::link && fs::is_directory(entry.path, ec)) return WalkStep::go_on;
    if (rel.find(".metadata") != std::string::npos) return WalkStep::go_on;
    const std::string_view stem = markdown_stem(rel);

    const TitleRow* row = nullptr;
    const RowAnswer answer = current_row(known ? &*known : nullptr, needle, rel, entry, row);
    std::optional<BoundedRead> read;
    std::string title;
    bool matched = answer == RowAnswer::matches;
    if (answer == RowAnswer::none) {
      auto bytes = reader.read(entry.path);
      // A link out of the data directory, to a device or to a second name of
      // a file elsewhere is none of the data directory's files.
      if (!bytes && DataFileReader::refused(bytes.err())) return WalkStep::go_on;
      if (bytes && !bytes->over_limit && is_valid_utf8(bytes->bytes)) read = std::move(*bytes);
      // derive_title falls back to the stem when no "# " line exists.
      title = read ? derive_title(entry.path, read->bytes) : std::string(stem);
      matched = quick_match(stem, title, needle);
    } else if (matched) {
      title = row->title;
    }

    if (matched) {
      SearchResult result{std::string(quick_search_type_of(rel)), std::move(title), std::string(),
                          std::string(stem), "", 0};
      if (row) {
        result.date = row->activity_at;
        result.activity_ms = row->activity_ts;
      } else if (read) {
        ActivityTime time = document_time(read->bytes, file_stamp(read->info).mtime);
        result.date = std::move(time.activity_at);
        result.activity_ms = time.activity_ts;
      } else {
        const fs::file_time_type mtime = fs::last_write_time(entry.path, ec);
        if (!ec) {
          ActivityTime time = document_time(std::string_view(), mtime);
          result.date = std::move(time.activity_at);
          result.activity_ms = time.activity_ts;
        }
      }
      result.file_path = std::string(rel);
      results.push_back(std::move(result));
    }
    return results.size() < limit ? WalkStep::go_on : WalkStep::stop;
  };
  if (cache) {
    cache->walk(visit);
  } else {
    walk_folder(root_text, visit);
  }
  sort_newest_first(results);
  return results;
}

}  // namespace penlore
