#include "commands/search/quick_search.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>
#include <cstdint>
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

// A search's answers as the files are considered.
struct Answers {
  const std::string& needle;
  const DataFileReader& reader;
  std::vector<SearchResult> results;
};

// Considers the Markdown file at `path`: its title and time from `row` when
// the index answered for it (`answer`), else from the file read. False when
// the file is none of the data directory's and so not considered at all.
bool consider_file(Answers& answers, const std::string& path, std::string_view rel,
                   RowAnswer answer, const TitleRow* row) {
  const std::string_view stem = markdown_stem(rel);
  std::optional<BoundedRead> read;
  std::string title;
  bool matched = answer == RowAnswer::matches;
  if (answer == RowAnswer::none) {
    auto bytes = answers.reader.read(path);
    // A link out of the data directory, to a device or to a second name of
    // a file elsewhere is none of the data directory's files.
    if (!bytes && DataFileReader::refused(bytes.err())) return false;
    if (bytes && !bytes->over_limit && is_valid_utf8(bytes->bytes)) read = std::move(*bytes);
    // derive_title falls back to the stem when no "# " line exists.
    title = read ? derive_title(path, read->bytes) : std::string(stem);
    matched = quick_match(stem, title, answers.needle);
  } else if (matched) {
    title = row->title;
  }
  if (!matched) return true;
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
    std::error_code ec;
    const fs::file_time_type mtime = fs::last_write_time(path, ec);
    if (!ec) {
      ActivityTime time = document_time(std::string_view(), mtime);
      result.date = std::move(time.activity_at);
      result.activity_ms = time.activity_ts;
    }
  }
  result.file_path = std::string(rel);
  answers.results.push_back(std::move(result));
  return true;
}

// Whether the walked entry may be one of the quick search's files, and how
// the walk goes on past it (a bookkeeping folder is not gone into).
// Bookkeeping files never show up, wherever the name occurs in the path.
bool quick_candidate(const FolderEntry& entry, std::string_view rel, WalkStep& step) {
  step = WalkStep::go_on;
  if (entry.kind == EntryKind::folder) {
    if (rel.find(".metadata") != std::string::npos) step = WalkStep::skip_folder;
    return false;
  }
  return is_markdown_name(entry.path) && rel.find(".metadata") == std::string::npos;
}

// A link to a folder is no file.
bool is_folder_link(const std::string& path, EntryKind kind) {
  std::error_code ec;
  return kind == EntryKind::link && fs::is_directory(path, ec);
}

// The quick search's files in the order of the watcher's kept walk, with
// what the vouched rows answer for each, kept while neither the walk nor the
// rows change: a keystroke then goes down one list in memory instead of
// walking the folders and looking every file up among the rows.
struct KeptFiles {
  enum class Kind : uint8_t {
    // Known by its row: lower-cased stem and title kept to match against.
    row,
    // A file the index takes that has no row: it never matches.
    no_match,
    // Read at each search (a link, a file outside the indexed folders).
    read,
  };
  struct File {
    Kind kind;
    EntryKind entry;
    // In `texts`: the lower-cased stem and then the lower-cased title (row),
    // or the repository-relative path (read).
    uint32_t at = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    const TitleRow* row = nullptr;
    // The row's path (row).
    const std::string* rel = nullptr;
  };

  // The walk the list was made from (not kept alive by it: a watcher that
  // ended takes its walk with it).
  std::weak_ptr<WalkCache> walk;
  WalkCache::Mark mark;
  // Keeps `row` and `rel` alive.
  std::shared_ptr<const TitleRows> rows;
  std::vector<File> files;
  std::string texts;

  std::string_view text(uint32_t at, uint32_t size) const {
    return std::string_view(texts).substr(at, size);
  }
  uint32_t add_text(std::string_view text) {
    texts.append(text);
    return static_cast<uint32_t>(text.size());
  }
  // Appends to_lower(text) without a string of its own for ASCII text, whose
  // full lower-casing is letter by letter.
  uint32_t add_lowered(std::string_view text) {
    const size_t start = texts.size();
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        texts.resize(start);
        return add_text(to_lower(text));
      }
      texts.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return static_cast<uint32_t>(text.size());
  }
};

// `before`: the list this one replaces, for its sizes.
std::shared_ptr<const KeptFiles> make_kept_files(const std::shared_ptr<WalkCache>& walk,
                                                 const std::shared_ptr<const TitleRows>& rows,
                                                 const KeptFiles* before) {
  auto kept = std::make_shared<KeptFiles>();
  kept->walk = walk;
  kept->rows = rows;
  kept->files.reserve(before ? before->files.size() + 64 : rows->size());
  kept->texts.reserve(before ? before->texts.size() + 4096 : 0);
  const std::string& root_text = walk->root();
  const size_t rel_start = root_text.size() + (root_text.ends_with('/') ? 0 : 1);
  const bool whole = walk->walk(
      [&](const FolderEntry& entry) {
        const std::string_view rel = std::string_view(entry.path).substr(rel_start);
        WalkStep step;
        if (!quick_candidate(entry, rel, step)) return step;
        KeptFiles::File file{KeptFiles::Kind::read, entry.kind};
        file.at = static_cast<uint32_t>(kept->texts.size());
        auto it = entry.kind == EntryKind::file ? rows->find(rel) : rows->end();
        if (it != rows->end()) {
          file.kind = KeptFiles::Kind::row;
          file.first = kept->add_lowered(markdown_stem(rel));
          file.second = kept->add_lowered(it->second.title);
          file.row = &it->second;
          file.rel = &it->first;
        } else if (entry.kind == EntryKind::file && indexed_folder_of(rel) &&
                   !is_excluded_text(entry.path)) {
          file.kind = KeptFiles::Kind::no_match;
        } else {
          file.first = kept->add_text(rel);
        }
        kept->files.push_back(file);
        return WalkStep::go_on;
      },
      &kept->mark);
  // The offsets are 32 bits wide; a list past that is not kept.
  if (!whole || kept->texts.size() > UINT32_MAX / 2) return nullptr;
  return kept;
}

// The kept list of the watcher's walk, made anew when its walk or the rows
// changed since; null when none can be kept.
std::shared_ptr<const KeptFiles> kept_files(const std::shared_ptr<WalkCache>& walk,
                                            const std::shared_ptr<const TitleRows>& rows) {
  // Never destroyed: a search may still run on a worker while the process
  // exits.
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<const KeptFiles> kept;
  };
  static auto* slot = new Slot();
  const std::lock_guard lock(slot->mutex);
  std::shared_ptr<const KeptFiles>& kept = slot->kept;
  if (!kept || kept->walk.lock() != walk || kept->rows != rows ||
      !walk->unchanged_since(kept->mark)) {
    kept = make_kept_files(walk, rows, kept.get());
  }
  return kept;
}

// The quick search down the kept list of the walk of `root`.
void search_kept(const KeptFiles& kept, const std::string& root, Answers& answers, uint64_t limit) {
  std::string path = root;
  if (!path.ends_with('/')) path.push_back('/');
  const size_t base = path.size();
  for (const KeptFiles::File& file : kept.files) {
    switch (file.kind) {
      case KeptFiles::Kind::row: {
        const bool matched =
            kept.text(file.at, file.first).find(answers.needle) != std::string_view::npos ||
            kept.text(file.at + file.first, file.second).find(answers.needle) !=
                std::string_view::npos;
        if (matched) {
          path.resize(base);
          path.append(*file.rel);
          (void)consider_file(answers, path, *file.rel, RowAnswer::matches, file.row);
        }
        break;
      }
      case KeptFiles::Kind::no_match:
        break;
      case KeptFiles::Kind::read: {
        const std::string_view rel = kept.text(file.at, file.first);
        path.resize(base);
        path.append(rel);
        if (is_folder_link(path, file.entry)) continue;
        if (!consider_file(answers, path, rel, RowAnswer::none, nullptr)) continue;
        break;
      }
    }
    if (answers.results.size() >= limit) break;
  }
}

}  // namespace

std::vector<SearchResult> quick_search(const fs::path& root, const std::string& query,
                                       uint64_t limit) {
  const std::string needle = to_lower(query);
  const std::optional<KnownRows> known = known_rows(root);
  const DataFileReader reader = data_dir_reader(root);
  Answers answers{needle, reader, {}};
  // While the watcher vouches for its walk and the rows, the list kept from
  // them answers.
  if (known && known->walk) {
    if (auto kept = kept_files(known->walk, known->rows)) {
      search_kept(*kept, known->walk->root(), answers, limit);
      sort_newest_first(answers.results);
      return std::move(answers.results);
    }
  }
  // Else the data directory is walked as it is now.
  const std::string& root_text = root.native();
  // The walk's paths are the root's text, '/' and the names below it.
  const size_t rel_start = root_text.size() + (root_text.ends_with('/') ? 0 : 1);
  walk_folder(root_text, [&](const FolderEntry& entry) {
    const std::string_view rel = std::string_view(entry.path).substr(rel_start);
    WalkStep step;
    if (!quick_candidate(entry, rel, step) || is_folder_link(entry.path, entry.kind)) return step;
    const TitleRow* row = nullptr;
    const RowAnswer answer = current_row(known ? &*known : nullptr, answers.needle, rel, entry, row);
    if (!consider_file(answers, entry.path, rel, answer, row)) return WalkStep::go_on;
    return answers.results.size() < limit ? WalkStep::go_on : WalkStep::stop;
  });
  sort_newest_first(answers.results);
  return std::move(answers.results);
}

}  // namespace penlore
