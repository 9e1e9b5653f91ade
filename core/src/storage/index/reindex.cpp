#include "storage/index/reindex.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/files/data_file_read.h"
#include "storage/files/document_time.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_writes.h"
#include "storage/index/trigram_backlog.h"
#include "storage/index/wal_checkpointer.h"
#include "utils/folder_walk.h"
#include "utils/ordered_parallel.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

namespace fs = std::filesystem;

// Documents written per commit: the write lock is held that long at most.
// Each commit writes every page it touched to the log again, and the indexes
// of `documents` take their entries in random order (ids are digests), so
// fewer commits write fewer pages.
constexpr size_t kDocumentsPerCommit = 1024;
// A chunk that writes this many documents or more (a first index, a pull of
// many notes) is written as a first index is: one change note stands for
// all its rows, and the trigram rows come after the documents, where each
// document's own note and trigram rows cost a pull of 46,000 notes half its
// indexing rate.
constexpr size_t kBulkChunkFrom = 256;

// One row of `documents` as the full reindex found it before writing, its
// texts in one buffer: id, path, and when the stamp could be read, content
// hash and activity time.
class StoredRow {
 public:
  StoredRow(std::string_view id, std::string_view path, const StoredStamp* stamp) {
    texts_.reserve(id.size() + path.size() +
                   (stamp ? stamp->content_hash.size() + stamp->activity_at.size() : 0));
    texts_.append(id).append(path);
    id_end_ = id.size();
    path_end_ = texts_.size();
    if (stamp) {
      texts_.append(stamp->content_hash).append(stamp->activity_at);
      hash_end_ = path_end_ + stamp->content_hash.size();
      activity_ts_ = stamp->activity_ts;
      file_mtime_ms_ = stamp->file_mtime_ms;
      file_size_ = stamp->file_size;
      identity_ = stamp->identity;
      indexed_ns_ = stamp->indexed_ns;
      has_stamp_ = true;
    }
  }

  std::string_view id() const { return std::string_view(texts_).substr(0, id_end_); }
  std::string_view file_path() const {
    return std::string_view(texts_).substr(id_end_, path_end_ - id_end_);
  }
  // None when a stamp column was unreadable.
  std::optional<StoredStamp> stamp() const {
    if (!has_stamp_) return std::nullopt;
    const std::string_view texts(texts_);
    return StoredStamp{texts.substr(path_end_, hash_end_ - path_end_),
                       texts.substr(hash_end_),
                       activity_ts_,
                       file_mtime_ms_,
                       file_size_,
                       identity_,
                       indexed_ns_};
  }

  bool rewritten = false;  // the reindex wrote this id again

 private:
  std::string texts_;
  size_t id_end_ = 0;
  size_t path_end_ = 0;
  size_t hash_end_ = 0;
  int64_t activity_ts_ = 0;
  int64_t file_mtime_ms_ = 0;
  int64_t file_size_ = 0;
  std::optional<FileIdentity> identity_;
  int64_t indexed_ns_ = 0;
  bool has_stamp_ = false;
};

// Everything the full reindex needs of one file, prepared off the writer's
// thread. `content`, `title` and `created_at` are kept only when the row
// must be written. A file whose metadata shows it unchanged is not read:
// only `id` and `stored` are set.
struct PreparedFile {
  bool skipped = false;
  // Not one of the data directory's own files (a second name of a file
  // elsewhere, not a regular file), too large to read, or gone: not
  // indexed.
  bool refused = false;
  bool read = false;
  bool changed = false;
  // The stored row of the same id, when there is one.
  StoredRow* stored = nullptr;
  std::string id;
  std::string hash;
  std::string content;
  std::string title;
  std::string created_at;
  ActivityTime activity;
  FileStamp stamp;
};

struct Candidate {
  std::string full;
  std::string rel;
  std::string_view source_type;
  // As the walk listed it (0: unknown).
  uint64_t inode = 0;
  // Its metadata as a walk taken before read them; none: looked up now.
  const struct stat* walked = nullptr;
};

// Ids are hexadecimal SHA-256 digests: their first sixteen digits hash as
// well as all 64.
struct IdHash {
  size_t operator()(std::string_view id) const {
    return std::hash<std::string_view>{}(id.substr(0, 16));
  }
};

// Every row of `documents`, read in one pass, with an index by id (open
// addressing: a slot holds a row's position plus one, 0 when empty).
struct StoredRows {
  std::vector<StoredRow> rows;
  std::vector<uint32_t> slots;
  // Every row was read (a failing step ends the list early).
  bool complete = false;
  // The connection's data version before the rows were read; it changes
  // when another connection commits.
  std::optional<int64_t> data_version;

  void index() {
    size_t size = 16;
    while (size < rows.size() * 2) size *= 2;
    slots.assign(size, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
      size_t slot = IdHash{}(rows[i].id()) & (size - 1);
      while (slots[slot] != 0) slot = (slot + 1) & (size - 1);
      slots[slot] = static_cast<uint32_t>(i + 1);
    }
  }

  StoredRow* find(std::string_view id) {
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    for (size_t slot = IdHash{}(id)&mask; slots[slot] != 0; slot = (slot + 1) & mask) {
      StoredRow& row = rows[slots[slot] - 1];
      if (row.id() == id) return &row;
    }
    return nullptr;
  }
};

// `give_way` (may be null) ends the read early: the list is then incomplete.
StoredRows load_stored_rows(SqliteDb& db, const std::function<bool()>& give_way) {
  StoredRows stored;
  stored.data_version = data_version(db);
  // Room for every row at once (counted on the smallest index).
  if (auto count = db.prepare("SELECT COUNT(*) FROM documents"); count.ok()) {
    if (auto row = count->step(); row.ok() && *row) {
      stored.rows.reserve(static_cast<size_t>(std::max<int64_t>(0, count->integer(0).value_or(0))));
    }
  }
  auto stmt = db.prepare(
      "SELECT id, file_path, content_hash, activity_at, activity_ts, file_mtime_ms, file_size, "
      "file_mtime_ns, file_ctime_ns, file_inode, file_device, indexed_at_ns FROM documents");
  // A failed read only means every row is written again and the rows of
  // vanished files are looked up afresh.
  if (stmt.ok()) {
    for (;;) {
      if (give_way && stored.rows.size() % 256 == 0 && give_way()) break;
      auto row = stmt->step();
      if (!row.ok()) break;
      if (!*row) {
        stored.complete = true;
        break;
      }
      auto id = stmt->text(0);
      auto path = stmt->text(1);
      if (!id.ok() || !path.ok()) continue;
      StoredStamp stamp;
      const bool has_stamp = read_stored(*stmt, 2, stamp);
      stored.rows.emplace_back(*id, *path, has_stamp ? &stamp : nullptr);
    }
  }
  stored.index();
  return stored;
}

// Compares a prepared file with its stored row.
void decide(PreparedFile& out) {
  const auto stored_stamp = out.stored ? out.stored->stamp() : std::nullopt;
  out.changed = !stored_stamp || !unchanged(*stored_stamp, out.hash, out.activity,
                                            out.stamp.mtime_ms, out.stamp.size);
}

std::atomic<void (*)(const char*)> g_open_hook{nullptr};

// Prepares one file: passes over it when its metadata shows it unchanged
// since its row was written, else reads it. Nothing is done for a run that
// gives way (`skipped`).
PreparedFile prepare_file(const Candidate& file, StoredRows& stored, const DataFileReader& reader,
                          const std::function<bool()>& give_way) {
  PreparedFile out;
  if (give_way && give_way()) {
    out.skipped = true;
    return out;
  }
  out.id = sha256_hex(file.rel);
  out.stored = stored.find(out.id);
  struct stat info;
  const bool looked = file.walked ? (info = *file.walked, true) : ::stat(file.full.c_str(), &info) == 0;
  if (out.stored && out.stored->file_path() == file.rel && looked && info.st_nlink == 1) {
    const auto stored_stamp = out.stored->stamp();
    if (stored_stamp && unchanged_on_disk(*stored_stamp, *file_stamp(info).identity)) return out;
  }
  if (auto hook = g_open_hook.load(std::memory_order_relaxed)) hook(file.full.c_str());
  out.read = true;
  // One buffer per worker thread: an unchanged file's text is needed only
  // while it is hashed.
  thread_local std::string buffer;
  auto bytes = reader.read_listed_into(file.full, file.inode, buffer, info);
  if (!bytes.ok()) {
    // A file that cannot be read keeps its row as it was; one that is not
    // the data directory's own, too large or gone loses it.
    out.read = false;
    out.refused = unread_file(bytes.err(), file.full) != UnreadFile::unreadable;
    return out;
  }
  const std::string_view text = indexed_text(file.rel, *bytes);
  // The metadata of the file just read: the same values as a `stat` of its
  // path, without resolving the path again.
  out.stamp = file_stamp(info);
  out.activity = document_time(text, out.stamp.mtime);
  out.hash = sha256_hex(text);
  decide(out);
  if (out.changed) {
    const fs::path full(file.full);
    out.title = derive_title(full, text);
    out.created_at = derive_created_at(full, text);
    out.content.assign(text);
  }
  return out;
}

// Markdown files below `dir` that the index takes, with their relative paths.
// False when the walk stopped to give way.
bool collect_markdown(const fs::path& root, const fs::path& dir, std::string_view source_type,
                      std::vector<Candidate>& out, const std::function<bool()>& give_way) {
  return walk_folder(dir.native(), [&](const FolderEntry& entry) {
    if (give_way && out.size() % 64 == 0 && give_way()) return WalkStep::stop;
    const std::string& file = entry.path;
    if (entry.kind == EntryKind::file && is_markdown_name(file) && !is_excluded_text(file)) {
      out.push_back(Candidate{file, relative_text(root.native(), file), source_type, entry.inode});
    }
    return WalkStep::go_on;
  });
}

// The Markdown files of the indexed folders, in table order. The folders are
// walked side by side and their lists joined in table order, which is the
// order a walk of one folder after another gives. None when it gave way.
std::optional<std::vector<Candidate>> collect_indexed_files(const fs::path& root,
                                                            const std::function<bool()>& give_way) {
  std::vector<Candidate> files;
  std::atomic<bool> stopped{false};
  for_each_ordered(
      std::size(kIndexedFolderTypes), worker_threads(), std::size(kIndexedFolderTypes),
      [&](size_t i) {
        std::vector<Candidate> found;
        const fs::path dir = root / kIndexedFolderTypes[i].folder;
        if (entry_exists(dir) &&
            !collect_markdown(root, dir, kIndexedFolderTypes[i].source_type, found, give_way)) {
          stopped.store(true);
        }
        return found;
      },
      [&](size_t, std::vector<Candidate>&& found) {
        files.insert(files.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
        return true;
      });
  if (stopped.load()) return std::nullopt;
  return files;
}

// The Markdown files below the indexed folder `rel` (of type `source_type`)
// as `walk` listed them, its folders in name order; a folder it did not
// list is walked now.
void collect_walked(const fs::path& root, const FolderSnapshot& walk, const std::string& rel,
                    std::string_view source_type,
                    const std::unordered_set<std::string_view>& look_again,
                    std::vector<Candidate>& out) {
  const std::vector<FolderSnapshot::Entry>* entries = walk.folder(rel);
  if (!entries) {
    const fs::path dir = root / rel;
    if (entry_exists(dir)) (void)collect_markdown(root, dir, source_type, out, nullptr);
    return;
  }
  for (const FolderSnapshot::Entry& entry : *entries) {
    std::string below = rel + "/" + entry.name;
    if (S_ISDIR(entry.info.st_mode)) {
      collect_walked(root, walk, below, source_type, look_again, out);
      continue;
    }
    if (!S_ISREG(entry.info.st_mode) || !is_markdown_name(below)) continue;
    std::string full = (root / below).native();
    if (is_excluded_text(full)) continue;
    const struct stat* walked = look_again.contains(below) ? nullptr : &entry.info;
    out.push_back(Candidate{std::move(full), std::move(below), source_type,
                            static_cast<uint64_t>(entry.info.st_ino), walked});
  }
}

// Reads the stored rows on a thread of its own, so that the folders can be
// walked meanwhile; inline when no thread can be started. Only the thread
// that made the reader calls `get`.
class StoredRowsReader {
 public:
  StoredRowsReader(SqliteDb& db, const std::function<bool()>& give_way)
      : db_(db), give_way_(give_way) {
    try {
      thread_ = std::thread([this] { load(); });
    } catch (const std::system_error&) {
      load();
    }
  }
  ~StoredRowsReader() {
    if (thread_.joinable()) thread_.join();
  }
  StoredRowsReader(const StoredRowsReader&) = delete;
  StoredRowsReader& operator=(const StoredRowsReader&) = delete;

  // Waits for the rows. They are not changed after they are read, except
  // by the caller of `get`.
  StoredRows& get() {
    if (thread_.joinable()) thread_.join();
    return rows_;
  }

 private:
  void load() { rows_ = load_stored_rows(db_, give_way_); }

  SqliteDb& db_;
  const std::function<bool()>& give_way_;
  StoredRows rows_;
  std::thread thread_;
};

// The ids of the rows whose paths the walk did not see, in table order, as
// "SELECT id, file_path FROM documents" lists them after the writes. When no
// other connection committed since the rows were first read, that list is
// the rows read then, less those whose ids the reindex wrote again (a write
// replaces the row of its id, and removes another row of its path, whose
// path was seen); otherwise the table is read again, and rows another writer
// wrote since `since` are left alone: their files came after the walk.
Result<std::vector<std::string>> vanished_ids(SqliteDb& db, const StoredRows& stored,
                                              const std::unordered_set<std::string_view>& seen,
                                              int64_t since) {
  std::vector<std::string> vanished;
  if (stored.complete && stored.data_version && data_version(db) == stored.data_version) {
    for (const auto& row : stored.rows) {
      if (!row.rewritten && !seen.count(row.file_path())) vanished.emplace_back(row.id());
    }
    return vanished;
  }
  auto stmt = db.prepare(
      "SELECT id, file_path FROM documents WHERE indexed_at_ns IS NULL OR indexed_at_ns < ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto bound = stmt->bind(1, since); !bound.ok()) return bound.err();
  for (;;) {
    auto row = stmt->step();
    if (!row.ok() || !*row) break;  // a failing step ends the list, as if at its end
    auto id = stmt->text(0);
    auto path = stmt->text(1);
    if (!id.ok() || !path.ok()) continue;
    if (!seen.count(*path)) vanished.emplace_back(*id);
  }
  return vanished;
}

constexpr const char* kGaveWay = "the full reindex gave way";

// The metadata key of the digest of the last walk whose every file the rows
// were found to match without reading one (walk_digest), with the number of
// the last change note then: every write of a row notes a change
// (note_document_changed), so a later note tells that a row may differ.
constexpr const char* kMatchedWalkKey = "matched_walk";

// Appends to `bytes` every entry of `walk` below its folder `rel` (its
// name, kind and the metadata the comparison with the rows reads), folders
// within. False when a folder there was not listed by the walk, which the
// refresh walks itself.
bool append_walked(const fs::path& root, const FolderSnapshot& walk, std::string& rel,
                   std::string& bytes) {
  const std::vector<FolderSnapshot::Entry>* entries = walk.folder(rel);
  if (!entries) {
    if (entry_exists(root / rel)) return false;
    bytes.append(rel).append(1, '\0').append("absent", 7);
    return true;
  }
  bytes.append(rel).append(1, '\0');
  for (const FolderSnapshot::Entry& entry : *entries) {
    const struct stat& info = entry.info;
    const int64_t fields[] = {static_cast<int64_t>(info.st_mode),  static_cast<int64_t>(info.st_size),
                              info.st_mtim.tv_sec,                  info.st_mtim.tv_nsec,
                              info.st_ctim.tv_sec,                  info.st_ctim.tv_nsec,
                              static_cast<int64_t>(info.st_ino),    static_cast<int64_t>(info.st_dev),
                              static_cast<int64_t>(info.st_nlink)};
    bytes.append(entry.name).append(1, '\0');
    bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
  }
  for (const FolderSnapshot::Entry& entry : *entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    const size_t size = rel.size();
    rel.append(1, '/').append(entry.name);
    const bool whole = append_walked(root, walk, rel, bytes);
    rel.resize(size);
    if (!whole) return false;
  }
  return true;
}

// One digest of what the refresh from `walk` compares with the rows: the
// data directory and every entry of the walk below the indexed folders.
// None when a folder there was not listed by the walk.
std::optional<std::string> walk_digest(const fs::path& root, const FolderSnapshot& walk) {
  std::string bytes = root.native();
  bytes.append(1, '\0');
  for (const IndexedFolderType& indexed : kIndexedFolderTypes) {
    std::string rel(indexed.folder);
    if (!append_walked(root, walk, rel, bytes)) return std::nullopt;
  }
  return sha256_hex(bytes);
}

// The number of the last change note of the rows (0 before the first).
std::optional<int64_t> last_change_note(SqliteDb& db) {
  return single_integer(db, "SELECT coalesce(max(seq), 0) FROM document_changes");
}

// The stored value of a walk of digest `digest` of `files` files, matched
// when the last change note was `seq`: "<digest> <files> <seq>".
std::string matched_walk_value(const std::string& digest, uint32_t files, int64_t seq) {
  return digest + " " + std::to_string(files) + " " + std::to_string(seq);
}

// The number of files of the walk of digest `digest`, when the rows were
// found to match it and no row was written since.
std::optional<uint32_t> files_of_matched_walk(SqliteDb& db, const std::string& digest) {
  const std::optional<int64_t> seq = last_change_note(db);
  if (!seq) return std::nullopt;
  auto stmt = db.cached("SELECT value FROM metadata WHERE key = ?1");
  if (!stmt.ok() || !stmt->bind(1, std::string_view(kMatchedWalkKey)).ok()) return std::nullopt;
  auto row = stmt->step();
  std::optional<std::string> value;
  if (row.ok() && *row) {
    if (auto text = stmt->text(0); text.ok()) value = std::string(*text);
  }
  (void)stmt->reset();
  // The files' number is the one field of the value in the middle.
  const size_t from = digest.size() + 1;
  if (!value || !value->starts_with(digest) || value->size() <= from ||
      (*value)[digest.size()] != ' ') {
    return std::nullopt;
  }
  const size_t space = value->find(' ', from);
  if (space == std::string::npos || space == from || space - from > 9) return std::nullopt;
  const std::string count = value->substr(from, space - from);
  if (count.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const auto files = static_cast<uint32_t>(std::stoul(count));
  if (*value != matched_walk_value(digest, files, *seq)) return std::nullopt;
  return files;
}

// Stores `digest` as the walk the rows match, of `files` files, as of the
// last change note; none forgets the one stored.
Status remember_matched_walk(SqliteDb& db, const std::optional<std::string>& digest,
                             uint32_t files) {
  const std::optional<int64_t> seq = digest ? last_change_note(db) : std::nullopt;
  if (!seq) {
    auto stmt = db.cached("DELETE FROM metadata WHERE key = ?1");
    if (!stmt.ok()) return stmt.err();
    if (auto s = stmt->bind(1, std::string_view(kMatchedWalkKey)); !s.ok()) return s;
    return stmt->run();
  }
  auto stmt = db.cached("INSERT OR REPLACE INTO metadata (key, value) VALUES (?1, ?2)");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, std::string_view(kMatchedWalkKey)); !s.ok()) return s;
  if (auto s = stmt->bind(2, matched_walk_value(*digest, files, *seq)); !s.ok()) return s;
  return stmt->run();
}

// A whole-index run works in the background: it waits its turn for each
// batch longer than a single write does, rather than fail a first index or
// the search that started it while the other one writes its batch.
class RunBusyTimeout {
 public:
  explicit RunBusyTimeout(SqliteDb& db) : db_(db) {
    sqlite3_busy_timeout(db_.get(), kIndexRunBusyTimeoutMs);
  }
  ~RunBusyTimeout() { sqlite3_busy_timeout(db_.get(), kIndexBusyTimeoutMs); }
  RunBusyTimeout(const RunBusyTimeout&) = delete;
  RunBusyTimeout& operator=(const RunBusyTimeout&) = delete;

 private:
  SqliteDb& db_;
};

}  // namespace

void set_reindex_open_hook(void (*hook)(const char* path)) {
  g_open_hook.store(hook, std::memory_order_relaxed);
}

namespace {

using Collect = std::function<std::optional<std::vector<Candidate>>()>;

// The full reindex of the files `collect` finds (none: it gave way).
// `walked` is the digest of the walk they come from (walk_digest): stored
// when every file matched its row unread and no row was left without a
// file.
Result<uint32_t> reindex_collected(SqliteDb& db, const fs::path& root,
                                   const std::function<bool()>& give_way, const Collect& collect,
                                   const std::optional<std::string>& walked = std::nullopt) {
  const RunBusyTimeout run_wait(db);
  // Taken before any file is read: a file changed after this moment has
  // times not older than it, and is read again next time.
  const int64_t indexed_ns = index_write_moment(db);
  StoredRowsReader reader(db, give_way);
  const std::optional<std::vector<Candidate>> collected = collect();
  if (!collected) return make_error(kGaveWay);
  const std::vector<Candidate>& files = *collected;

  LazyTransaction txn(db);
  std::optional<Error> failure;
  uint32_t count = 0;
  const DataFileReader reader_of_files(root);
  // The files passed over, whose rows go as those of vanished files do.
  std::vector<bool> refused(files.size(), false);
  // A file was read (or passed over): its row did not show it unchanged.
  bool any_read = false;
  // The files are compared with the rows as they are read: those come first.
  StoredRows& stored = reader.get();
  // The files of one batch that have something to write, written together.
  std::vector<std::pair<size_t, PreparedFile>> pending;
  // A first index commits many batches in a row: their log is copied into
  // the database file beside the writes.
  std::optional<WalCheckpointer> checkpoints;
  // The paths of the stored rows, made for the first large chunk: a file
  // whose path and id no stored row has has no full-text row to delete.
  std::optional<std::unordered_set<std::string_view>> stored_paths;
  auto known_new = [&](const PreparedFile& file, size_t i, bool as_read) {
    if (!as_read || file.stored) return false;
    if (!stored_paths) {
      stored_paths.emplace();
      stored_paths->reserve(stored.rows.size());
      for (const auto& row : stored.rows) stored_paths->insert(row.file_path());
    }
    return !stored_paths->count(files[i].rel);
  };
  auto write_one = [&](size_t i, PreparedFile& file, bool new_document, bool noted,
                       bool own_savepoint) {
    if (!file.changed) return restamp_document(db, file.id, file.stamp.identity, indexed_ns);
    const Candidate& candidate = files[i];
    IndexedDocument doc{candidate.rel,
                        candidate.source_type,
                        file.title,
                        file.content,
                        file.created_at,
                        file.activity.activity_at,
                        file.activity.activity_ts,
                        file.stamp.mtime_ms,
                        file.stamp.size,
                        file.stamp.identity,
                        indexed_ns};
    return own_savepoint ? write_document(db, doc, file.id, file.hash)
                         : write_document_rows(db, doc, file.id, file.hash, new_document, noted);
  };
  // Writes the pending files in chunks, each under one savepoint and
  // committed, so that a long first index lets other writers in between
  // chunks and holds the write lock only briefly. After a failure the chunk
  // is written again one document at a time, each under its own savepoint,
  // up to the failing one: every document's rows stay one unit, and the
  // documents before it are kept.
  auto flush = [&]() -> Status {
    for (size_t first = 0; first < pending.size(); first += kDocumentsPerCommit) {
      const size_t last = std::min(pending.size(), first + kDocumentsPerCommit);
      if (auto s = txn.ensure(); !s.ok()) return s;
      // As long as no other connection has written since the rows were
      // read, a fresh index has no full-text row to delete.
      const bool as_read =
          stored.complete && stored.data_version && data_version(db) == stored.data_version;
      const bool fresh = as_read && stored.rows.empty();
      size_t written = 0;
      for (size_t k = first; k < last; ++k) written += pending[k].second.changed ? 1 : 0;
      const bool bulk = fresh || written >= kBulkChunkFrom;
      // A large chunk leaves the trigram rows for after its documents.
      if (bulk) {
        if (auto s = defer_trigram_rows(db); !s.ok()) return s;
        if (!checkpoints && writes_through_log(db)) checkpoints.emplace(db);
      }
      Status status = ok_status();
      {
        auto chunk = SqliteSavepoint::begin(db);
        if (!chunk.ok()) return chunk.err();
        // Its rows go without a change note each: one note stands for all.
        if (bulk) status = note_every_document_changed(db);
        for (size_t k = first; k < last && status.ok(); ++k) {
          auto& [i, file] = pending[k];
          status = write_one(i, file, fresh || (bulk && known_new(file, i, as_read)), bulk, false);
        }
        if (status.ok()) status = chunk->release();
      }
      if (!status.ok()) {
        for (size_t k = first; k < last; ++k) {
          if (auto s = write_one(pending[k].first, pending[k].second, false, false, true);
              !s.ok()) {
            return s;
          }
        }
      }
      if (auto s = txn.commit(); !s.ok()) return s;
    }
    pending.clear();
    return ok_status();
  };
  // Takes the prepared files in walk order.
  auto settle = [&](size_t i, PreparedFile&& file) {
    if (file.skipped || (give_way && give_way())) {
      Status written = flush();
      failure = written.ok() ? make_error(kGaveWay) : written.err();
      return false;
    }
    any_read = any_read || file.read || file.refused;
    if (file.refused) {
      refused[i] = true;
      return true;
    }
    // Only this thread writes the rows' flags; the workers are idle here.
    if (file.changed && file.stored) file.stored->rewritten = true;
    // A file read though unchanged had metadata unknown, different in what
    // does not touch the row, or too recent to be trusted: its row keeps the
    // new metadata with this write's moment.
    if (file.read) pending.emplace_back(i, std::move(file));
    ++count;
    if ((i + 1) % kReindexFilesPerBatch == 0) {
      if (auto s = flush(); !s.ok()) {
        failure = s.err();
        return false;
      }
    }
    return true;
  };
  for_each_ordered(
      files.size(), files.size() < 64 ? 1 : worker_threads(), kReindexFilesPerBatch,
      [&](size_t i) { return prepare_file(files[i], stored, reader_of_files, give_way); },
      [&](size_t i, PreparedFile&& file) { return settle(i, std::move(file)); });
  if (!failure) {
    if (auto s = flush(); !s.ok()) failure = s.err();
  }
  if (failure) return txn.fail(*failure);

  std::unordered_set<std::string_view> seen;
  seen.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!refused[i]) seen.insert(files[i].rel);
  }
  if (auto s = txn.ensure(); !s.ok()) return s.err();
  auto vanished = vanished_ids(db, stored, seen, indexed_ns);
  if (!vanished.ok()) return txn.fail(vanished.err());
  for (const auto& id : *vanished) {
    if (auto removed = delete_document(db, id); !removed.ok()) return txn.fail(removed.err());
  }
  // Only where no other connection wrote meanwhile: a row it removed or
  // wrote during this run would not be told by the digest stored after it.
  const bool matched = walked && !any_read && vanished->empty() && stored.complete &&
                       stored.data_version && data_version(db) == stored.data_version;
  if (auto s = remember_matched_walk(db, matched ? walked : std::nullopt, count); !s.ok())
    return txn.fail(s.err());
  if (auto s = mark_indexed(db); !s.ok()) return txn.fail(s.err());
  if (auto s = txn.commit(); !s.ok()) return s.err();
  checkpoints.reset();
  complete_trigram_rows(db, kIndexRunBusyTimeoutMs);
  return count;
}

}  // namespace

Result<uint32_t> reindex_all(SqliteDb& db, const fs::path& root) {
  return reindex_all(db, root, nullptr);
}

Result<uint32_t> reindex_all(SqliteDb& db, const fs::path& root,
                             const std::function<bool()>& asked_to_give_way) {
  // Once asked, every part of the run stops at its next look.
  std::atomic<bool> giving_way{false};
  std::function<bool()> give_way;
  if (asked_to_give_way) {
    give_way = [&] {
      if (giving_way.load(std::memory_order_relaxed)) return true;
      if (!asked_to_give_way()) return false;
      giving_way.store(true, std::memory_order_relaxed);
      return true;
    };
  }
  return reindex_collected(db, root, give_way, [&] { return collect_indexed_files(root, give_way); });
}

Result<uint32_t> reindex_all(SqliteDb& db, const fs::path& root, const FolderSnapshot& walk,
                             const std::vector<std::string>& look_again) {
  // The rows matched this very walk and none was written since: each file
  // would be found unchanged by its row and none gone, so neither the rows
  // nor the walk's files are gone through (a sync with nothing to do).
  const std::optional<std::string> digest =
      look_again.empty() ? walk_digest(root, walk) : std::nullopt;
  if (digest) {
    if (const std::optional<uint32_t> files = files_of_matched_walk(db, *digest)) {
      const RunBusyTimeout run_wait(db);
      LazyTransaction txn(db);
      if (auto s = txn.ensure(); !s.ok()) return s.err();
      if (auto s = mark_indexed(db); !s.ok()) return txn.fail(s.err());
      if (auto s = txn.commit(); !s.ok()) return s.err();
      complete_trigram_rows(db, kIndexRunBusyTimeoutMs);
      return *files;
    }
  }
  std::unordered_set<std::string_view> again(look_again.begin(), look_again.end());
  return reindex_collected(
      db, root, nullptr,
      [&] {
        std::vector<Candidate> files;
        for (const IndexedFolderType& indexed : kIndexedFolderTypes) {
          collect_walked(root, walk, std::string(indexed.folder), indexed.source_type, again,
                         files);
        }
        // Written since the walk at a name it did not see: taken as the full
        // reindex would take it now, or found gone.
        for (const Candidate& file : files) again.erase(file.rel);
        for (std::string_view rel : again) {
          const IndexedFolderType* indexed = indexed_folder_of(rel);
          std::string full = (root / rel).native();
          if (!indexed || !is_markdown_name(rel) || is_excluded_text(full)) continue;
          files.push_back(Candidate{std::move(full), std::string(rel), indexed->source_type});
        }
        return std::optional(std::move(files));
      },
      digest);
}

}  // namespace penlore
