#include "commands/search/quick_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lib/events.h"
#include "lib/thread_guard.h"
#include "lib/thread_priority.h"
#include "storage/files/data_layout.h"
#include "storage/files/document_time.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"
#include "storage/index/kept_matches.h"
#include "storage/index/title_rows.h"
#include "sync/working_tree/data_dir_reader.h"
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

// The index rows the search may take titles from.
struct KnownRows {
  const TitleRows* rows = nullptr;
  // The index's keeper holds every row current: a file the index takes is
  // known by its row alone, and one without a row does not match.
  bool vouched = false;
};

// The rows read for one search when no watcher vouches for the index; none
// without a built index. Never creates the index: the quick search needs
// none.
std::optional<TitleRows> rows_to_check(const fs::path& root) {
  auto db = open_existing_index(root);
  if (!db) return std::nullopt;
  auto built = has_index_time(*db);
  if (!built || !*built) return std::nullopt;
  auto rows = read_title_rows(*db);
  if (!rows) return std::nullopt;
  return std::move(*rows);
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
    // derive_title falls back to the stem when the text gives no title.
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
// rows change: a keystroke then goes down lists in memory instead of
// walking the folders and looking every file up among the rows. The list is
// kept folder by folder, each folder's part made from one listing of it:
// after a change only the parts of the folders listed anew, or whose rows
// changed, are made again (and even those take the unchanged files from the
// part before, matched by name), the others are taken as they are, so that
// a note saved in a folder of many costs that folder, not the whole list.
//
// A list holds everything a keystroke answers with (a row's title and time
// are copied into it): once made it is never changed, and a keystroke reads
// it while the next one is being made from the rows as they change.
struct KeptFolder {
  enum class Kind : uint8_t {
    // Known by its row: lower-cased stem and title kept to match against.
    row,
    // A file the index takes that has no row: it never matches.
    no_match,
    // Read at each search (a link, a file outside the indexed folders).
    read,
    // A folder the walk goes into: its own part follows at this place.
    folder,
  };
  struct File {
    Kind kind;
    EntryKind entry;
    // In `texts` from `at` on: the file's name, the lower-cased stem, the
    // lower-cased title, the title and the activity time (row), or the
    // repository-relative path (no_match, read), or the folder's full path
    // (folder), in `first` bytes with the other sizes naught.
    uint32_t at = 0;
    uint32_t name = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t title = 0;
    uint32_t time = 0;
    // The row's activity time (row).
    int64_t activity_ts = 0;

    size_t size() const { return size_t{name} + first + second + title + time; }
  };

  // The serial of the listing it was made from.
  uint64_t serial = 0;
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
  // The file's name in its folder.
  std::string_view name_of(const File& file) const {
    if (file.kind == Kind::row) return text(file.at, file.name);
    const std::string_view rel = text(file.at, file.first);
    return rel.substr(rel.rfind('/') + 1);
  }
  // What a file known by its row is matched against and answered with.
  std::string_view stem_of(const File& file) const {
    return text(file.at + file.name, file.first);
  }
  std::string_view lowered_title_of(const File& file) const {
    return text(file.at + file.name + file.first, file.second);
  }
  std::string_view title_of(const File& file) const {
    return text(file.at + file.name + file.first + file.second, file.title);
  }
  std::string_view time_of(const File& file) const {
    return text(file.at + file.name + file.first + file.second + file.title, file.time);
  }
};

struct KeptFiles {
  // The walk the list was made from (not kept alive by it: a watcher that
  // ended takes its walk with it), and the rows' generation.
  std::weak_ptr<WalkCache> walk;
  WalkCache::Mark mark;
  uint64_t rows_generation = 0;
  // The walk's top folder, where a repository-relative path starts in a
  // folder's full path, and each folder's part by its full path (no '/' at
  // the end).
  std::string top;
  size_t rel_start = 0;
  std::unordered_map<std::string, std::shared_ptr<const KeptFolder>> folders;
};

// How many entries of a folder's listing before are passed over, as gone,
// to find the next entry in its place; past that it is looked up by name.
constexpr size_t kGoneEntriesPassed = 16;

// What the rows said changed since the list before: the paths, and the
// folders that hold them (repository-relative).
struct ChangedRows {
  std::unordered_set<std::string_view> paths;
  std::unordered_set<std::string_view> folders;

  explicit ChangedRows(const std::vector<std::string>& changed) {
    for (const std::string& path : changed) {
      paths.insert(path);
      const size_t slash = path.rfind('/');
      folders.insert(std::string_view(path).substr(0, slash == std::string::npos ? 0 : slash));
    }
  }
};

std::atomic<void (*)(size_t, size_t)> g_list_hook{nullptr};

// The folder's path without the '/' a walk may end it with.
std::string_view folder_key(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// `before`: the list this one replaces, whose folders' parts are taken
// again where their listing and rows are the same, and whose files are
// taken again where their folder was listed anew or had rows change.
std::shared_ptr<const KeptFiles> make_kept_files(const std::shared_ptr<WalkCache>& walk,
                                                 const TitleRowCache::Refreshed& rows,
                                                 const KeptFiles* before) {
  auto kept = std::make_shared<KeptFiles>();
  kept->walk = walk;
  kept->rows_generation = rows.generation;
  // The rows of `before` are those of this generation: its parts may be
  // taken again.
  if (before && before->rows_generation != rows.generation) before = nullptr;
  const ChangedRows changed(rows.changed);
  const std::string& root_text = walk->root();
  kept->top = folder_key(root_text);
  const size_t rel_start = root_text.size() + (root_text.ends_with('/') ? 0 : 1);
  kept->rel_start = rel_start;

  // The folders the walk is in, innermost last.
  struct Folder {
    std::string path;
    // The part being made (none: taken as it was, the walk shows only its
    // folders), the part before (its files may be taken again) and how far
    // the walk came through it.
    std::shared_ptr<KeptFolder> part;
    const KeptFolder* before = nullptr;
    size_t next = 0;
    // Whether a file in it had its row changed.
    bool rows_changed = false;
    // The places in `before` by the file's name, made when the order did
    // not find one.
    std::unordered_map<std::string_view, size_t> by_name;
  };
  std::vector<Folder> folders;
  auto known = [&](std::string_view folder, uint64_t serial) {
    Folder entered;
    entered.path = folder;
    const std::string_view rel =
        folder.size() >= rel_start ? folder.substr(rel_start) : std::string_view();
    entered.rows_changed = changed.folders.contains(rel);
    std::shared_ptr<const KeptFolder> was;
    if (before) {
      if (auto it = before->folders.find(entered.path); it != before->folders.end()) was = it->second;
    }
    const bool same = was && was->serial == serial && !entered.rows_changed;
    if (same) {
      kept->folders.emplace(entered.path, was);
    } else {
      entered.part = std::make_shared<KeptFolder>();
      entered.part->serial = serial;
      if (was) {
        entered.part->files.reserve(was->files.size() + 16);
        entered.part->texts.reserve(was->texts.size() + 256);
      }
      entered.before = was.get();
      kept->folders.emplace(entered.path, entered.part);
    }
    folders.push_back(std::move(entered));
    return same;
  };
  // The folder an entry is in, leaving those the walk came out of.
  auto folder_of = [&](std::string_view path) -> Folder& {
    const std::string_view parent = path.substr(0, path.rfind('/'));
    while (folders.size() > 1 && folders.back().path != parent) folders.pop_back();
    return folders.back();
  };
  // The file the part before has for this entry at the folder's next
  // places, when it may be taken again. The same listing shows the same
  // entries in the same order; one listed anew mostly does too, with
  // entries added or gone.
  auto taken_again = [&](Folder& folder, std::string_view rel,
                         EntryKind kind) -> const KeptFolder::File* {
    if (!folder.before) return nullptr;
    const std::vector<KeptFolder::File>& files = folder.before->files;
    const std::string_view name = rel.substr(rel.rfind('/') + 1);
    auto is_file = [](const KeptFolder::File& file) { return file.kind != KeptFolder::Kind::folder; };
    std::optional<size_t> found;
    const size_t end = std::min(files.size(), folder.next + kGoneEntriesPassed + 1);
    for (size_t at = folder.next; at < end && !found; ++at) {
      if (is_file(files[at]) && folder.before->name_of(files[at]) == name) found = at;
    }
    if (!found && folder.next < files.size()) {
      // Added, or after many gone or in another order: by name.
      if (folder.by_name.empty()) {
        folder.by_name.reserve(files.size());
        for (size_t at = 0; at < files.size(); ++at) {
          if (is_file(files[at])) folder.by_name.emplace(folder.before->name_of(files[at]), at);
        }
      }
      if (auto it = folder.by_name.find(name); it != folder.by_name.end()) found = it->second;
    }
    if (!found) return nullptr;
    folder.next = std::max(folder.next, *found + 1);
    // A changed row may be gone: its file is not looked at.
    if (folder.rows_changed && changed.paths.contains(rel)) return nullptr;
    const KeptFolder::File& file = files[*found];
    return file.entry == kind ? &file : nullptr;
  };
  size_t made = 0;
  size_t taken = 0;
  const bool whole = walk->walk_unknown(
      [&](const FolderEntry& entry) {
        const std::string_view rel = std::string_view(entry.path).substr(rel_start);
        WalkStep step;
        const bool candidate = quick_candidate(entry, rel, step);
        Folder& folder = folder_of(entry.path);
        // A part taken as it was is shown only its folders.
        if (!folder.part) return step;
        KeptFolder& part = *folder.part;
        if (entry.kind == EntryKind::folder) {
          if (step == WalkStep::go_on) {
            KeptFolder::File file{KeptFolder::Kind::folder, entry.kind};
            file.at = static_cast<uint32_t>(part.texts.size());
            file.first = part.add_text(entry.path);
            part.files.push_back(file);
          }
          return step;
        }
        if (!candidate) return step;
        if (const KeptFolder::File* same = taken_again(folder, rel, entry.kind)) {
          ++taken;
          KeptFolder::File file = *same;
          file.at = static_cast<uint32_t>(part.texts.size());
          part.texts.append(folder.before->texts, same->at, same->size());
          part.files.push_back(file);
          return WalkStep::go_on;
        }
        ++made;
        KeptFolder::File file{KeptFolder::Kind::read, entry.kind};
        file.at = static_cast<uint32_t>(part.texts.size());
        const TitleRows& all = *rows.rows;
        auto it = entry.kind == EntryKind::file ? all.find(rel) : all.end();
        if (it != all.end()) {
          file.kind = KeptFolder::Kind::row;
          file.name = part.add_text(rel.substr(rel.rfind('/') + 1));
          file.first = part.add_lowered(markdown_stem(rel));
          file.second = part.add_lowered(it->second.title);
          file.title = part.add_text(it->second.title);
          file.time = part.add_text(it->second.activity_at);
          file.activity_ts = it->second.activity_ts;
        } else {
          if (entry.kind == EntryKind::file && indexed_folder_of(rel) &&
              !is_excluded_text(entry.path)) {
            file.kind = KeptFolder::Kind::no_match;
          }
          file.first = part.add_text(rel);
        }
        part.files.push_back(file);
        return WalkStep::go_on;
      },
      &kept->mark, known);
  if (auto* hook = g_list_hook.load()) hook(made, taken);
  if (!whole) return nullptr;
  // The offsets are 32 bits wide; a part past that is not kept.
  for (const auto& [path, part] : kept->folders) {
    if (part->texts.size() > UINT32_MAX / 2) return nullptr;
  }
  return kept;
}

// The list kept for the watcher's walk and the vouched rows; made anew from
// the one before when the walk or the rows changed. The caller holds the
// rows' lock.
std::shared_ptr<const KeptFiles> kept_files(std::shared_ptr<const KeptFiles>& kept,
                                            const std::shared_ptr<WalkCache>& walk,
                                            const TitleRowCache::Refreshed& rows) {
  const bool same_walk = kept && kept->walk.lock() == walk;
  if (!same_walk || kept->rows_generation != rows.generation || !rows.changed.empty() ||
      !walk->unchanged_since(kept->mark)) {
    kept = make_kept_files(walk, rows, same_walk ? kept.get() : nullptr);
  }
  return kept;
}

// The data directory walked as it is now, titles taken from `known` where
// it answers.
void search_walk(const std::string& root_text, const KnownRows* known, Answers& answers,
                 uint64_t limit) {
  // The walk's paths are the root's text, '/' and the names below it.
  const size_t rel_start = root_text.size() + (root_text.ends_with('/') ? 0 : 1);
  walk_folder(root_text, [&](const FolderEntry& entry) {
    const std::string_view rel = std::string_view(entry.path).substr(rel_start);
    WalkStep step;
    if (!quick_candidate(entry, rel, step) || is_folder_link(entry.path, entry.kind)) return step;
    const TitleRow* row = nullptr;
    const RowAnswer answer = current_row(known, answers.needle, rel, entry, row);
    if (!consider_file(answers, entry.path, rel, answer, row)) return WalkStep::go_on;
    return answers.results.size() < limit ? WalkStep::go_on : WalkStep::stop;
  });
}

// The answer for a file known by its row, from what the list holds of it.
void answer_kept_row(Answers& answers, const KeptFolder& part, const KeptFolder::File& file,
                     std::string_view rel) {
  SearchResult result{
      std::string(quick_search_type_of(rel)), std::string(part.title_of(file)), std::string(rel),
      std::string(markdown_stem(rel)),        std::string(part.time_of(file)),  file.activity_ts};
  answers.results.push_back(std::move(result));
}

// The quick search down the kept parts of the walk, from the folder
// `folder` (its full path; `rel` its repository-relative path with a '/'
// after it, empty at the top) on, in the walk's order; false once the
// limit is reached. `path` is the root's text and a '/' up to `base`.
bool search_kept(const KeptFiles& kept, const std::string& folder, const std::string& rel,
                 std::string& path, size_t base, Answers& answers, uint64_t limit) {
  auto found = kept.folders.find(folder);
  if (found == kept.folders.end()) return true;
  const KeptFolder& part = *found->second;
  std::string file_rel = rel;
  for (const KeptFolder::File& file : part.files) {
    switch (file.kind) {
      case KeptFolder::Kind::folder: {
        const std::string inner(part.text(file.at, file.first));
        const std::string inner_rel = inner.substr(std::min(kept.rel_start, inner.size())) + "/";
        if (!search_kept(kept, inner, inner_rel, path, base, answers, limit)) return false;
        continue;
      }
      case KeptFolder::Kind::row: {
        const bool matched =
            part.stem_of(file).find(answers.needle) != std::string_view::npos ||
            part.lowered_title_of(file).find(answers.needle) != std::string_view::npos;
        if (matched) {
          file_rel.resize(rel.size());
          file_rel.append(part.name_of(file));
          answer_kept_row(answers, part, file, file_rel);
        }
        break;
      }
      case KeptFolder::Kind::no_match:
        break;
      case KeptFolder::Kind::read: {
        const std::string_view read_rel = part.text(file.at, file.first);
        path.resize(base);
        path.append(read_rel);
        if (is_folder_link(path, file.entry)) continue;
        if (!consider_file(answers, path, read_rel, RowAnswer::none, nullptr)) continue;
        break;
      }
    }
    if (answers.results.size() >= limit) return false;
  }
  return true;
}

// The quick search down the kept list.
void search_kept(const KeptFiles& kept, Answers& answers, uint64_t limit) {
  std::string path = kept.top;
  if (!path.ends_with('/')) path.push_back('/');
  const size_t base = path.size();
  (void)search_kept(kept, kept.top, std::string(), path, base, answers, limit);
}

// The rows read before the start-up pass armed the keeper, kept for the
// keystrokes (see below): the title, activity time and lower-cased stem and
// title of each, in the order the rows were written.
struct IndexRow {
  std::string path;
  std::string title;
  std::string activity_at;
  int64_t activity_ts = 0;
  std::string lowered_stem;
  std::string lowered_title;
};

struct RowsBeforeArming {
  // The start the rows were read for, and the last change note they hold.
  std::weak_ptr<IndexKeeper> keeper;
  int64_t last_note = 0;
  std::vector<IndexRow> rows;
  // False when the index was never built (or could not be read): no rows
  // to answer from.
  bool built = false;
};

// Considers one row as the walk considers a file; false once the answers
// are full (the limit is looked at after each file, as in the walk).
bool consider_row(Answers& answers, const IndexRow& read, uint64_t limit) {
  if (read.lowered_stem.find(answers.needle) != std::string::npos ||
      read.lowered_title.find(answers.needle) != std::string::npos) {
    answers.results.push_back({std::string(quick_search_type_of(read.path)), read.title, read.path,
                               std::string(markdown_stem(read.path)), read.activity_at,
                               read.activity_ts});
  }
  return answers.results.size() < limit;
}

// The list the quick search answers from while the watcher vouches for the
// index, and the rows it is made from, kept beside the keystrokes: a
// keystroke never reads the rows or makes the list. It asks for the list of
// now and takes it if it is ready within a moment (a note saved costs its
// folder's part, a few milliseconds); else it answers from the list made
// before (the files as they were a moment ago), or, before the first list
// of this start, from the rows read before the keeper was armed, and the
// windows are told to ask again once the list is ready. One thread at a
// time brings the rows up to date and makes the list, at the commands'
// priority: it runs for the keystrokes.
struct QuickList {
  // The rows and the list they were last made into: the builder's own.
  struct Made {
    TitleRowCache rows;
    std::shared_ptr<const KeptFiles> kept;
  };
  std::mutex build_mutex;
  Made made;

  std::mutex mutex;
  std::condition_variable served;
  // The newest list, and whether there are rows at all (none: no index to
  // answer from, the folders are walked).
  std::shared_ptr<const KeptFiles> list;
  bool no_rows = false;
  // The keeper (the start) they were made for.
  std::weak_ptr<IndexKeeper> keeper;
  // Requests for the list of now: asked, and answered by the builder.
  uint64_t asked = 0;
  uint64_t answered = 0;
  bool building = false;
  // A keystroke answered from what was known before the list it asked for:
  // once that list is made, the windows ask again.
  bool answered_before = false;
  // The rows read before the keeper was armed, until the first list.
  std::shared_ptr<const RowsBeforeArming> before_arming;
  // The keeper whose rows are being read, or were.
  std::weak_ptr<IndexKeeper> before_arming_asked;
};

QuickList& quick_list() {
  // Never destroyed: a list may still be made on a thread while the
  // process exits.
  static auto* state = new QuickList();
  return *state;
}

// How long a keystroke waits for the list of now before it answers from
// the one before.
constexpr std::chrono::milliseconds kListWait{30};

// Brings the rows up to date and makes the list of now for `keeper` (the
// builder's thread, holding `build_mutex`).
void make_list(QuickList& state, const std::shared_ptr<IndexKeeper>& keeper) {
  QuickList::Made& made = state.made;
  const std::shared_ptr<WalkCache>& walk = keeper->walk_cache();
  // What every change so far wrote is in the rows and the walk.
  const bool current = keeper->trusted() && keeper->catch_up();
  std::shared_ptr<const KeptFiles> list;
  bool no_rows = false;
  if (current && walk) {
    if (const std::optional<TitleRowCache::Refreshed> rows = made.rows.refresh(keeper->root())) {
      list = kept_files(made.kept, walk, *rows);
    } else {
      no_rows = true;
    }
  }
  if (!list) made.kept.reset();
  bool tell = false;
  {
    const std::lock_guard lock(state.mutex);
    const bool changed = list != state.list || no_rows != state.no_rows;
    state.list = list;
    state.no_rows = no_rows;
    state.keeper = keeper;
    if (list || no_rows) state.before_arming.reset();
    tell = changed && state.answered_before;
    if (changed) state.answered_before = false;
  }
  if (tell) emit_app_event(kSearchIndexUpdatedEvent, nullptr);
}

// Has the list of now made for `root` beside the caller; the number of
// this request, answered once `answered` reaches it.
uint64_t ask_for_list(const fs::path& root) {
  QuickList& state = quick_list();
  const std::lock_guard lock(state.mutex);
  const uint64_t request = ++state.asked;
  if (!state.building) {
    state.building = true;
    spawn_detached("quick search list", [root] {
      QuickList& state = quick_list();
      for (;;) {
        uint64_t target = 0;
        {
          std::lock_guard lock(state.mutex);
          if (state.answered >= state.asked) {
            state.building = false;
            state.served.notify_all();
            return;
          }
          target = state.asked;
        }
        {
          const std::lock_guard build(state.build_mutex);
          if (auto keeper = find_index_keeper(root)) make_list(state, keeper);
        }
        std::lock_guard lock(state.mutex);
        state.answered = std::max(state.answered, target);
        state.served.notify_all();
      }
    });
  }
  return request;
}

// While the watcher of `root` vouches for the index, calls `use(keeper,
// list, no_rows, before)` with the list of now, or the one before when the
// list of now is not ready within `kListWait` (`list` null before the first
// list of this start: `before` then holds the rows read before the keeper
// was armed, if they are in, and with neither the answer is empty until
// the list is made; `no_rows`: the index has none to give). False,
// without a call, when no watcher vouches. A keystroke does
// not wait for the keeper either: while another thread holds it (the
// watcher writing a save's row, the commit after a save catching up), what
// that thread writes reaches a later list.
template <typename Use>
bool with_vouched_list(const fs::path& root, Answers& answers, uint64_t limit, Use&& use) {
  auto keeper = find_index_keeper(root);
  if (!keeper || !keeper->trusted() || !keeper->catch_up_unless_busy()) return false;
  QuickList& state = quick_list();
  if (!keeper->walk_cache()) {
    // A keeper that keeps no walk (none of the file watcher's): the folders
    // are walked with the rows it vouches for.
    const std::lock_guard build(state.build_mutex);
    const std::optional<TitleRowCache::Refreshed> rows = state.made.rows.refresh(root);
    const KnownRows known{rows ? rows->rows : nullptr, true};
    search_walk(root.native(), rows ? &known : nullptr, answers, limit);
    return true;
  }
  const uint64_t request = ask_for_list(root);
  std::unique_lock lock(state.mutex);
  const bool now =
      state.served.wait_for(lock, kListWait, [&] { return state.answered >= request; });
  const bool ours = state.keeper.lock() == keeper;
  const std::shared_ptr<const KeptFiles> list = ours ? state.list : nullptr;
  const bool no_rows = ours && state.no_rows;
  const std::shared_ptr<const RowsBeforeArming> before =
      state.before_arming && state.before_arming->keeper.lock() == keeper ? state.before_arming
                                                                          : nullptr;
  // An answer from what was known before: the windows ask again once the
  // list of now is made.
  if (!now || (!list && !no_rows)) state.answered_before = true;
  lock.unlock();
  use(*keeper, list.get(), no_rows, before.get());
  return true;
}

// While the start-up pass arms the keeper over an index built before (the
// data directory as the last run left it), the index's rows as they stand
// answer, in the order they were written (a full index writes them in the
// order of its walk): no folder is walked and no file looked at, however
// much the pass has still to read (every file of a folder just copied with
// `cp -a`, whose files all look new). A file the index does not take (a
// link, one outside the indexed folders) is not among these answers, nor
// what changed while no watcher ran: once a pass has armed the keeper, its
// owner tells the windows when rows changed after such an answer, and they
// ask again (IndexKeeper::answer_before_arming).
//
// The rows are read whole once for the start (its keeper), in the
// background as soon as the watcher is in place (prepare_quick_search), and
// matched in memory by the keystrokes. A keystroke never reads them: one
// that comes before that read is in (a folder just copied, whose pass
// reads every file on the same cores) answers with nothing, at once, and
// the windows are told to ask again once the rows are in. They answer
// after the pass too, until the first list is made.

// Calls `use(db, last_note)` with the index of `root` inside one read
// snapshot, so that the rows it reads are those of the change note
// `last_note`; false, without a call, when the index was never built.
template <typename Use>
bool at_one_moment(const fs::path& root, Use&& use) {
  auto db = open_existing_index(root);
  if (!db) return false;
  auto snapshot = SqliteReadSnapshot::begin(*db);
  if (!snapshot) return false;
  auto built = has_index_time(*db);
  const std::optional<IndexRowsState> state = index_rows_state(*db);
  if (!built.ok() || !*built || !state) return false;
  return use(*db, state->last_note);
}

// Calls `row(index_row)` for the rows of `db` in their order, each with its
// lower-cased stem and title.
template <typename Row>
void each_index_row(SqliteDb& db, Row&& row) {
  auto rows = db.prepare("SELECT file_path, title, activity_at, activity_ts FROM documents");
  if (!rows) return;
  IndexRow read;
  for (;;) {
    auto more = rows->step();
    if (!more || !*more) return;
    auto path = rows->text(0);
    auto title = rows->text(1);
    auto activity_at = rows->text(2);
    auto activity_ts = rows->integer(3);
    if (!path || !title || !activity_at || !activity_ts) continue;
    read.path.assign(*path);
    read.title.assign(*title);
    read.activity_at.assign(*activity_at);
    read.activity_ts = *activity_ts;
    read.lowered_stem = to_lower(markdown_stem(read.path));
    read.lowered_title = to_lower(read.title);
    row(read);
  }
}

std::atomic<void (*)()> g_rows_hook{nullptr};

// Reads every row of `root`'s index for the start of `keeper`; the windows
// are told to ask again when a keystroke answered before they were in.
void read_rows_before_arming(const fs::path& root, const std::shared_ptr<IndexKeeper>& keeper) {
  if (void (*hook)() = g_rows_hook.load()) hook();
  auto read = std::make_shared<RowsBeforeArming>();
  read->keeper = keeper;
  read->built = at_one_moment(root, [&](SqliteDb& db, int64_t last_note) {
    read->last_note = last_note;
    each_index_row(db, [&](const IndexRow& row) { read->rows.push_back(row); });
    return true;
  });
  if (!read->built) read->rows.clear();
  bool tell = false;
  {
    QuickList& state = quick_list();
    const std::lock_guard lock(state.mutex);
    // Not once the first list of this start is made.
    const bool listed = state.keeper.lock() == keeper && (state.list || state.no_rows);
    if (state.before_arming_asked.lock() != keeper || listed) return;
    state.before_arming = std::move(read);
    // Without rows the keystrokes go on as before the read; the first list
    // tells the windows.
    tell = state.answered_before && state.before_arming->built;
    if (tell) state.answered_before = false;
  }
  if (tell) emit_app_event(kSearchIndexUpdatedEvent, nullptr);
}

// Has the rows of `keeper`'s start read in the background, once.
void read_rows_before_arming_once(const fs::path& root,
                                  const std::shared_ptr<IndexKeeper>& keeper) {
  QuickList& state = quick_list();
  {
    const std::lock_guard lock(state.mutex);
    if (state.before_arming_asked.lock() == keeper) return;
    state.before_arming_asked = keeper;
    state.before_arming.reset();
  }
  spawn_detached("quick search rows", [root, keeper] {
    // Behind the commands, ahead of the start-up pass, which yields to
    // everything.
    lower_this_threads_priority(Background::behind_commands);
    read_rows_before_arming(root, keeper);
  });
}

// The rows read for the start answer, once the keeper was armed and
// before its first list is made: what changed since they were read is told
// by a later list.
bool search_rows_before_arming(IndexKeeper& keeper, const RowsBeforeArming& read, Answers& answers,
                               uint64_t limit) {
  if (!keeper.trusted()) return false;
  for (const IndexRow& row : read.rows) {
    if (!consider_row(answers, row, limit)) break;
  }
  return true;
}

// While the start-up pass arms the keeper: the rows read for the start, or
// nothing until they are in (the windows then ask again). False when the
// files are to be looked at: no pass under way, or no index built before.
bool search_index_before_arming(const fs::path& root, Answers& answers, uint64_t limit) {
  auto keeper = find_index_keeper(root);
  if (!keeper || !keeper->may_answer_before_arming()) return false;
  read_rows_before_arming_once(root, keeper);
  QuickList& state = quick_list();
  std::shared_ptr<const RowsBeforeArming> read;
  {
    const std::lock_guard lock(state.mutex);
    if (state.before_arming && state.before_arming->keeper.lock() == keeper) {
      read = state.before_arming;
    } else {
      state.answered_before = true;
      return true;
    }
  }
  // The rows as they stood at their last change note answer.
  if (!read->built || !keeper->answer_before_arming(read->last_note)) return false;
  for (const IndexRow& row : read->rows) {
    if (!consider_row(answers, row, limit)) break;
  }
  return true;
}

// The rows read for one search when no watcher vouches for the index, and
// the folders walked with them.
void search_unvouched(const fs::path& root, Answers& answers, uint64_t limit) {
  const std::optional<TitleRows> checked = rows_to_check(root);
  const KnownRows known{checked ? &*checked : nullptr, false};
  search_walk(root.native(), checked ? &known : nullptr, answers, limit);
}

}  // namespace

void set_quick_list_hook(void (*hook)(size_t made, size_t taken)) { g_list_hook = hook; }

void set_quick_rows_hook(void (*hook)()) { g_rows_hook = hook; }

void prepare_quick_search(const fs::path& root) {
  auto keeper = find_index_keeper(root);
  if (!keeper) return;
  if (keeper->trusted()) {
    (void)ask_for_list(root);
  } else {
    read_rows_before_arming_once(root, keeper);
  }
}

bool wait_for_quick_list(const fs::path& root, std::chrono::milliseconds most) {
  QuickList& state = quick_list();
  const uint64_t request = ask_for_list(root);
  std::unique_lock lock(state.mutex);
  return state.served.wait_for(lock, most, [&] { return state.answered >= request; });
}

std::vector<SearchResult> quick_search(const fs::path& root, const std::string& query,
                                       uint64_t limit) {
  const std::string needle = to_lower(query);
  const DataFileReader reader = data_dir_reader(root);
  Answers answers{needle, reader, {}};
  auto done = [&] {
    sort_newest_first(answers.results);
    return std::move(answers.results);
  };
  std::error_code ec;
  if (!fs::is_regular_file(index_db_path(root), ec)) {
    search_walk(root.native(), nullptr, answers, limit);
    return done();
  }
  // Writes the changes queued so far, as a search does, and takes the list
  // kept of the rows and the walk; without a trusted keeper each row is
  // checked against its file's metadata instead (and a start-up pass that
  // is arming it is left alone).
  // Before the first list of a start, what is known answers: the rows read
  // before the keeper was armed, else nothing until the list is made (the
  // windows then ask again), never a read of the rows or a walk of every
  // folder.
  const bool vouched = with_vouched_list(
      root, answers, limit,
      [&](IndexKeeper& keeper, const KeptFiles* list, bool no_rows,
          const RowsBeforeArming* before) {
        if (list) {
          search_kept(*list, answers, limit);
        } else if (no_rows) {
          search_walk(root.native(), nullptr, answers, limit);
        } else if (before) {
          (void)search_rows_before_arming(keeper, *before, answers, limit);
        }
      });
  if (vouched) return done();
  if (search_index_before_arming(root, answers, limit)) return done();
  search_unvouched(root, answers, limit);
  return done();
}

}  // namespace penlore
