#include "storage/database_indexing.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/database.h"
#include "storage/document_time.h"
#include "storage/files.h"
#include "storage/front_matter.h"
#include "storage/like_match.h"
#include "utils/datetime.h"
#include "utils/ordered_parallel.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

namespace fs = std::filesystem;

struct IndexedFolder {
  const char* folder;
  const char* source_type;
};

// Walked by the full reindex in this order.
constexpr IndexedFolder kIndexedFolders[] = {
    {"conversations", "conversation"}, {"notes/daily", "note"},   {"notes/manual", "note"},
    {"notes/scratch", "note"},         {"notes/imports", "note"}, {"clips", "clip"},
    {"plans", "plan"},                 {"claude-config", "config"}, {"cursor-config", "config"},
    {"imports", "import"},
};

// Files prepared in parallel before their rows are written: bounds the memory
// of a first index, where every file's text is kept until its row is written.
constexpr size_t kFilesPerBatch = 2048;

// The file name without its extension, as UTF-8.
std::string file_stem_text(const fs::path& path) {
  if (!path.has_filename()) return {};
  return lossy_utf8(path.stem().native());
}

// A regular file's name that has the extension "md" exactly (a name whose
// only dot is its first character has no extension).
bool is_markdown_name(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name.size() > 3 && name.substr(name.size() - 3) == ".md";
}

// The path relative to `root` as text with '/' separators; the full path
// itself when it does not lie below `root`.
std::string relative_text(std::string_view root_text, std::string_view full_text) {
  std::string_view rest = full_text;
  if (full_text.substr(0, root_text.size()) == root_text) {
    rest = full_text.substr(root_text.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  }
  std::string rel = lossy_utf8(rest);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

// is_excluded_path of a path given as text.
bool is_excluded_text(std::string_view path) {
  const std::string text = lossy_utf8(path);
  for (const char* part : {"/.git/", "/.metadata/", "\\.git\\", "\\.metadata\\"}) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

// The part of a stored row that decides whether a document must be rewritten.
// The texts belong to the statement row or the buffer it was read from.
struct StoredStamp {
  std::string_view content_hash;
  std::string_view activity_at;
  int64_t activity_ts = 0;
  int64_t file_mtime_ms = 0;
  int64_t file_size = 0;
};

bool unchanged(const StoredStamp& stored, std::string_view hash, const ActivityTime& activity,
               int64_t mtime_ms, uint64_t size) {
  return stored.content_hash == hash && stored.activity_at == activity.activity_at &&
         stored.activity_ts == activity.activity_ts && stored.file_mtime_ms == mtime_ms &&
         stored.file_size == static_cast<int64_t>(size);
}

// Reads the stamp columns (1..5) of a row; false when one is unreadable.
// The texts are the statement's, valid until its next step.
bool read_stored(const SqliteStatement& stmt, int first, StoredStamp& out) {
  auto hash = stmt.text(first);
  auto at = stmt.text(first + 1);
  auto ts = stmt.integer(first + 2);
  auto mtime = stmt.integer(first + 3);
  auto size = stmt.integer(first + 4);
  if (!hash.ok() || !at.ok() || !ts.ok() || !mtime.ok() || !size.ok()) return false;
  out = StoredStamp{*hash, *at, *ts, *mtime, *size};
  return true;
}

// Deletes the full-text row of a document id, found through the full-text
// index; the equality test only confirms the match.
Status delete_fulltext(SqliteDb& db, std::string_view id) {
  auto erase =
      db.cached("DELETE FROM search_index WHERE search_index MATCH ?1 AND doc_id = ?2");
  if (!erase.ok()) return erase.err();
  if (auto s = erase->bind(1, doc_id_match(id)); !s.ok()) return s;
  if (auto s = erase->bind(2, id); !s.ok()) return s;
  return erase->run();
}

// The three writes of one document, as one unit: a failure leaves neither a
// new `documents` row without its full-text row nor the reverse.
Status write_document(SqliteDb& db, const IndexedDocument& doc, std::string_view id,
                      std::string_view hash) {
  auto savepoint = SqliteSavepoint::begin(db);
  if (!savepoint.ok()) return savepoint.err();
  {
    auto replace = db.cached(
        "INSERT OR REPLACE INTO documents (id, file_path, source_type, title, created_at, "
        "activity_at, activity_ts, file_mtime_ms, file_size, content_hash) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!replace.ok()) return replace.err();
    const std::string_view texts[] = {id, doc.file_path, doc.source_type, doc.title,
                                      doc.created_at, doc.activity_at};
    for (int i = 0; i < 6; ++i) {
      if (auto s = replace->bind(i + 1, texts[i]); !s.ok()) return s;
    }
    if (auto s = replace->bind(7, doc.activity_ts); !s.ok()) return s;
    if (auto s = replace->bind(8, doc.file_mtime_ms); !s.ok()) return s;
    if (auto s = replace->bind_count(9, doc.file_size); !s.ok()) return s;
    if (auto s = replace->bind(10, hash); !s.ok()) return s;
    if (auto s = replace->run(); !s.ok()) return s;
  }
  if (auto s = delete_fulltext(db, id); !s.ok()) return s;
  {
    auto insert = db.cached("INSERT INTO search_index (doc_id, title, content) VALUES (?1, ?2, ?3)");
    if (!insert.ok()) return insert.err();
    if (auto s = insert->bind(1, id); !s.ok()) return s;
    if (auto s = insert->bind(2, doc.title); !s.ok()) return s;
    if (auto s = insert->bind(3, doc.content); !s.ok()) return s;
    if (auto s = insert->run(); !s.ok()) return s;
  }
  return savepoint->release();
}

// Deletes a document's two rows by id; the number of `documents` rows removed.
Result<int64_t> delete_document(SqliteDb& db, std::string_view id) {
  auto stmt = db.cached("DELETE FROM documents WHERE id = ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, id); !s.ok()) return s.err();
  if (auto s = stmt->run(); !s.ok()) return s.err();
  const int64_t removed = db.changes();
  if (auto s = delete_fulltext(db, id); !s.ok()) return s.err();
  return removed;
}

// A transaction opened at the first write, so that an index with nothing to
// change never takes the write lock for its rows. Work done before a failure
// is committed: rows written before an unreadable file stay.
class LazyTransaction {
 public:
  explicit LazyTransaction(SqliteDb& db) : db_(db) {}

  Status ensure() {
    if (txn_ || db_.in_transaction()) return ok_status();
    auto txn = SqliteTransaction::begin(db_);
    if (!txn.ok()) return txn.err();
    txn_.emplace(std::move(txn).value());
    return ok_status();
  }
  Status commit() {
    if (!txn_) return ok_status();
    auto status = txn_->commit();
    txn_.reset();
    return status;
  }
  // Keeps what was written, then reports `error`.
  Error fail(Error error) {
    (void)commit();
    return error;
  }

 private:
  SqliteDb& db_;
  std::optional<SqliteTransaction> txn_;
};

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
    return StoredStamp{texts.substr(path_end_, hash_end_ - path_end_), texts.substr(hash_end_),
                       activity_ts_, file_mtime_ms_, file_size_};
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
  bool has_stamp_ = false;
};

// Everything the full reindex needs of one file, prepared off the writer's
// thread. `content`, `title` and `created_at` are kept only when the row
// must be written. A file prepared before the stored rows were read is
// `undecided`: it carries only what the comparison needs, and a change found
// later is prepared again from a fresh read.
struct PreparedFile {
  std::optional<Error> error;
  bool undecided = false;
  bool changed = false;
  bool scan_match = false;  // the text matches the content scan's pattern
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
  const char* source_type;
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
    for (size_t slot = IdHash{}(id) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
      StoredRow& row = rows[slots[slot] - 1];
      if (row.id() == id) return &row;
    }
    return nullptr;
  }
};

StoredRows load_stored_rows(SqliteDb& db) {
  StoredRows stored;
  stored.data_version = data_version(db);
  auto stmt = db.prepare(
      "SELECT id, file_path, content_hash, activity_at, activity_ts, file_mtime_ms, file_size "
      "FROM documents");
  // A failed read only means every row is written again and the rows of
  // vanished files are looked up afresh.
  if (stmt.ok()) {
    for (;;) {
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

FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  using namespace std::chrono;
  stamp.mtime = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                            nanoseconds(st.st_mtim.tv_nsec)));
  stamp.mtime_ms = st.st_mtim.tv_sec < 0
                       ? 0
                       : static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  stamp.size = static_cast<uint64_t>(st.st_size);
  return stamp;
}

// Compares a prepared file with its stored row.
void decide(PreparedFile& out, StoredRows& stored) {
  out.undecided = false;
  out.stored = stored.find(out.id);
  const auto stored_stamp = out.stored ? out.stored->stamp() : std::nullopt;
  out.changed = !stored_stamp || !unchanged(*stored_stamp, out.hash, out.activity,
                                            out.stamp.mtime_ms, out.stamp.size);
}

// Reads and prepares one file. `stored` is null while the stored rows are
// still being read: the file is then left undecided.
PreparedFile prepare_file(const Candidate& file, StoredRows* stored, const LikePattern* scan) {
  PreparedFile out;
  // One buffer per worker thread: an unchanged file's text is needed only
  // while it is hashed.
  thread_local std::string buffer;
  struct stat info;
  auto text = read_file_into(file.full.c_str(), buffer, info);
  if (!text.ok()) {
    out.error = text.err();
    return out;
  }
  if (!is_valid_utf8(*text)) {
    out.error = make_error(kInvalidUtf8Message);
    return out;
  }
  // The metadata of the file just read: the same values as a `stat` of its
  // path, without resolving the path again.
  out.stamp = stamp_of(info);
  out.activity = document_time(*text, out.stamp.mtime);
  out.id = digest_hex(file.rel);
  out.hash = digest_hex(*text);
  out.scan_match = scan && scan->matches(*text);
  if (!stored) {
    out.undecided = true;
    return out;
  }
  decide(out, *stored);
  if (out.changed) {
    const fs::path full(file.full);
    out.title = derive_title(full, *text);
    out.created_at = derive_created_at(full, *text);
    out.content.assign(*text);
  }
  return out;
}

// Markdown files below `dir` that the index takes, with their relative paths.
void collect_markdown(const fs::path& root, const fs::path& dir, const char* source_type,
                      std::vector<Candidate>& out) {
  (void)walk_file_paths(dir.native(), [&](const std::string& file) -> Status {
    if (is_markdown_name(file) && !is_excluded_text(file)) {
      out.push_back(Candidate{file, relative_text(root.native(), file), source_type});
    }
    return ok_status();
  });
}

bool folder_exists(const fs::path& dir) {
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0;
}

// The Markdown files of the indexed folders, in table order. The folders are
// walked side by side and their lists joined in table order, which is the
// order a walk of one folder after another gives.
std::vector<Candidate> collect_indexed_files(const fs::path& root) {
  std::vector<Candidate> files;
  for_each_ordered(
      std::size(kIndexedFolders), worker_threads(), std::size(kIndexedFolders),
      [&](size_t i) {
        std::vector<Candidate> found;
        const fs::path dir = root / kIndexedFolders[i].folder;
        if (folder_exists(dir)) collect_markdown(root, dir, kIndexedFolders[i].source_type, found);
        return found;
      },
      [&](size_t, std::vector<Candidate>&& found) {
        files.insert(files.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
        return true;
      });
  return files;
}

// Reads the stored rows on a thread of its own, so that the folders can be
// walked and the files read and hashed meanwhile; inline when no thread can
// be started. Only the thread that made the reader calls `get`.
class StoredRowsReader {
 public:
  explicit StoredRowsReader(SqliteDb& db) : db_(db) {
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

  // The rows when they have been read, else null; never waits. The rows are
  // not changed after they are read, except by the caller of `get`.
  StoredRows* ready() { return ready_.load(std::memory_order_acquire) ? &rows_ : nullptr; }
  // Waits for the rows.
  StoredRows& get() {
    if (thread_.joinable()) thread_.join();
    return rows_;
  }

 private:
  void load() {
    rows_ = load_stored_rows(db_);
    ready_.store(true, std::memory_order_release);
  }

  SqliteDb& db_;
  StoredRows rows_;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// The ids of the rows whose paths the walk did not see, in table order, as
// "SELECT id, file_path FROM documents" lists them after the writes. When no
// other connection committed since the rows were first read, that list is
// the rows read then, less those whose ids the reindex wrote again (a write
// replaces the row of its id, and removes another row of its path, whose
// path was seen); otherwise the table is read again.
Result<std::vector<std::string>> vanished_ids(SqliteDb& db, const StoredRows& stored,
                                              const std::unordered_set<std::string_view>& seen) {
  std::vector<std::string> vanished;
  if (stored.complete && stored.data_version && data_version(db) == stored.data_version) {
    for (const auto& row : stored.rows) {
      if (!row.rewritten && !seen.count(row.file_path())) vanished.emplace_back(row.id());
    }
    return vanished;
  }
  auto stmt = db.prepare("SELECT id, file_path FROM documents");
  if (!stmt.ok()) return stmt.err();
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

}  // namespace

std::optional<int64_t> data_version(SqliteDb& db) {
  auto stmt = db.cached("PRAGMA data_version");
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto version = stmt->integer(0);
  if (!version.ok()) return std::nullopt;
  return *version;
}

std::string doc_id_match(std::string_view id) {
  std::string match = "doc_id : \"";
  match.append(id).append("\"");
  return match;
}

std::string digest_hex(std::string_view bytes) {
  // One fetched algorithm for the process and one context per thread: the
  // implicit fetch of EVP_sha256() takes a global lock on every call.
  static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> sha256(
      EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
      EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!sha256 || !ctx || !EVP_DigestInit_ex2(ctx.get(), sha256.get(), nullptr) ||
      !EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) ||
      !EVP_DigestFinal_ex(ctx.get(), digest, &length)) {
    // Only a broken OpenSSL installation gets here; nothing can be indexed.
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(static_cast<size_t>(length) * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string derive_title(const fs::path& path, std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    bool last = end == std::string_view::npos;
    std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.substr(0, 2) == "# ") {
      while (line.substr(0, 2) == "# ") line.remove_prefix(2);
      return std::string(line);
    }
    if (last) break;
    start = end + 1;
  }
  return file_stem_text(path);
}

std::string derive_created_at(const fs::path& path, std::string_view text) {
  if (auto value = front_matter_created_value(text)) return *value;
  std::string stem = file_stem_text(path);
  size_t chars = 0;
  for (size_t i = 0; i < stem.size(); ++i) {
    if ((static_cast<unsigned char>(stem[i]) & 0xC0) == 0x80) continue;
    if (chars++ == 10) return stem.substr(0, i);
  }
  return stem;
}

FileStamp file_stamp(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return stamp_of(st);
}

namespace {

// Source types by leading folder, tested in this order; the first match wins.
constexpr std::pair<std::string_view, std::string_view> kTypeByPrefix[] = {
    {"conversations", "conversation"}, {"clips", "clip"},          {"plans", "plan"},
    {"claude-config", "config"},       {"cursor-config", "config"}, {"imports", "import"},
    {"notes", "note"},
};

// A path names the folder with a '/' after it; a folder name only begins with it.
std::optional<std::string_view> source_type_by_prefix(std::string_view text, bool slash) {
  for (const auto& [prefix, type] : kTypeByPrefix) {
    if (text.starts_with(prefix) && (!slash || text.substr(prefix.size()).starts_with('/'))) {
      return type;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> source_type_for_path(std::string_view rel_path) {
  return source_type_by_prefix(rel_path, true);
}

std::optional<std::string_view> source_type_for_folder(std::string_view folder) {
  return source_type_by_prefix(folder, false);
}

bool is_excluded_path(const fs::path& path) { return is_excluded_text(path.native()); }

FolderRange folder_range(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  FolderRange range;
  range.lower.assign(folder).push_back('/');
  // '0' is the byte after '/': every text that begins with "folder/" sorts
  // below "folder0", and nothing else between the two bounds does.
  range.upper.assign(folder).push_back('0');
  return range;
}

Status bind_folder_filter(SqliteStatement& stmt, const FolderRange& range,
                          std::optional<std::string_view> type) {
  if (auto s = stmt.bind(1, range.lower); !s.ok()) return s;
  if (auto s = stmt.bind(2, range.upper); !s.ok()) return s;
  if (type) return stmt.bind(3, *type);
  return ok_status();
}

Status upsert_document(SqliteDb& db, const IndexedDocument& doc) {
  const std::string id = digest_hex(doc.file_path);
  const std::string hash = digest_hex(doc.content);
  const ActivityTime activity{std::string(doc.activity_at), doc.activity_ts};
  if (auto lookup = db.cached(
          "SELECT content_hash, activity_at, activity_ts, file_mtime_ms, file_size "
          "FROM documents WHERE id = ?1");
      lookup.ok() && lookup->bind(1, id).ok()) {
    auto row = lookup->step();
    StoredStamp stored;
    if (row.ok() && *row && read_stored(*lookup, 0, stored) &&
        unchanged(stored, hash, activity, doc.file_mtime_ms, doc.file_size)) {
      return ok_status();
    }
  }
  return write_document(db, doc, id, hash);
}

Result<uint32_t> reindex_all(SqliteDb& db, const fs::path& root) {
  return reindex_all(db, root, nullptr);
}

Result<uint32_t> reindex_all(SqliteDb& db, const fs::path& root, ContentScan* scan) {
  StoredRowsReader reader(db);
  const std::vector<Candidate> files = collect_indexed_files(root);

  std::optional<LikePattern> pattern;
  if (scan) pattern.emplace(scan->pattern);
  const LikePattern* scan_pattern = pattern ? &*pattern : nullptr;
  LazyTransaction txn(db);
  std::optional<Error> failure;
  uint32_t count = 0;
  // Takes the prepared files in walk order.
  auto settle = [&](size_t i, PreparedFile&& file) {
    if (!file.error && file.undecided) {
      decide(file, reader.get());
      // Its text was not kept: the file is prepared again from a new read,
      // which decides afresh should it have changed in between.
      if (file.changed) file = prepare_file(files[i], &reader.get(), scan_pattern);
    }
    if (file.error) {
      failure = std::move(file.error);
      return false;
    }
    if (file.changed) {
      const Candidate& candidate = files[i];
      IndexedDocument doc{candidate.rel,        candidate.source_type,   file.title,
                          file.content,         file.created_at,         file.activity.activity_at,
                          file.activity.activity_ts, file.stamp.mtime_ms, file.stamp.size};
      Status status = txn.ensure();
      if (status.ok()) status = write_document(db, doc, file.id, file.hash);
      if (!status.ok()) {
        failure = status.err();
        return false;
      }
      // Only this thread writes the rows' flags; the workers are idle here.
      if (file.stored) file.stored->rewritten = true;
    }
    if (file.scan_match) scan->matched.insert(std::move(file.id));
    ++count;
    return true;
  };
  // Undecided files wait here while the stored rows are still being read.
  std::vector<std::pair<size_t, PreparedFile>> waiting;
  auto settle_waiting = [&] {
    for (auto& [i, file] : waiting) {
      if (!settle(i, std::move(file))) return false;
    }
    waiting.clear();
    return true;
  };
  for_each_ordered(
      files.size(), files.size() < 64 ? 1 : worker_threads(), kFilesPerBatch,
      [&](size_t i) { return prepare_file(files[i], reader.ready(), scan_pattern); },
      [&](size_t i, PreparedFile&& file) {
        if (!file.error && !reader.ready()) {
          waiting.emplace_back(i, std::move(file));
          return true;
        }
        return settle_waiting() && settle(i, std::move(file));
      });
  if (!failure) settle_waiting();
  if (failure) return txn.fail(*failure);

  StoredRows& stored = reader.get();
  std::unordered_set<std::string_view> seen;
  seen.reserve(files.size());
  for (const auto& file : files) seen.insert(file.rel);
  if (auto s = txn.ensure(); !s.ok()) return s.err();
  auto vanished = vanished_ids(db, stored, seen);
  if (!vanished.ok()) return txn.fail(vanished.err());
  for (const auto& id : *vanished) {
    if (auto removed = delete_document(db, id); !removed.ok()) return txn.fail(removed.err());
  }
  if (auto s = mark_indexed(db); !s.ok()) return txn.fail(s.err());
  if (auto s = txn.commit(); !s.ok()) return s.err();
  if (scan && stored.complete && stored.data_version &&
      data_version(db) == stored.data_version) {
    scan->data_version = stored.data_version;
  }
  return count;
}

Status refresh_folder(SqliteDb& db, const fs::path& root, std::string_view folder) {
  const bool built = read_last_index_time(db).has_value();

  struct Listed {
    fs::path full;
    std::string rel;
    FileStamp stamp;
  };
  std::vector<Listed> listed;
  const fs::path dir = root / fs::path(std::string(folder));
  if (folder_exists(dir)) {
    (void)walk_files(dir, [&](const fs::path& file) -> Status {
      if (is_markdown_name(file.native()) && !is_excluded_path(file)) {
        listed.push_back(Listed{file, relative_text(root.native(), file.native()), file_stamp(file)});
      }
      return ok_status();
    });
  }

  const FolderRange range = folder_range(folder);
  const auto type = source_type_for_folder(folder);
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> stored;
  {
    auto stmt = db.prepare(type ? "SELECT file_path, file_mtime_ms, file_size FROM documents "
                                  "WHERE file_path >= ?1 AND file_path < ?2 AND source_type = ?3"
                                : "SELECT file_path, file_mtime_ms, file_size FROM documents "
                                  "WHERE file_path >= ?1 AND file_path < ?2");
    if (!stmt.ok()) return stmt.err();
    if (auto s = bind_folder_filter(*stmt, range, type); !s.ok()) return s;
    auto status = stmt->each_row([&]() -> Status {
      auto path = stmt->text(0);
      if (!path.ok()) return path.err();
      auto mtime = stmt->integer(1);
      if (!mtime.ok()) return mtime.err();
      auto size = stmt->integer(2);
      if (!size.ok()) return size.err();
      stored.emplace(std::string(*path), std::make_pair(*mtime, *size));
      return ok_status();
    });
    if (!status.ok()) return status;
  }

  LazyTransaction txn(db);
  bool changed = false;
  std::unordered_set<std::string_view> seen;
  for (const auto& file : listed) seen.insert(file.rel);
  for (const auto& file : listed) {
    auto found = stored.find(file.rel);
    if (found != stored.end() && found->second.first == file.stamp.mtime_ms &&
        found->second.second == static_cast<int64_t>(file.stamp.size)) {
      continue;
    }
    auto text = read_utf8_file(file.full);
    if (!text.ok()) return txn.fail(text.err());
    const auto mtime = file_stamp(file.full).mtime;
    const auto file_type = source_type_for_path(file.rel);
    if (!file_type) continue;
    const ActivityTime activity = document_time(*text, mtime);
    const std::string title = derive_title(file.full, *text);
    const std::string created_at = derive_created_at(file.full, *text);
    IndexedDocument doc{file.rel,           *file_type,          title,
                        *text,              created_at,          activity.activity_at,
                        activity.activity_ts, file.stamp.mtime_ms, file.stamp.size};
    if (auto s = txn.ensure(); !s.ok()) return s;
    if (auto s = upsert_document(db, doc); !s.ok()) return txn.fail(s.err());
    changed = true;
  }
  for (const auto& [path, stamp] : stored) {
    if (seen.count(path)) continue;
    if (auto s = txn.ensure(); !s.ok()) return s;
    auto removed = remove_document(db, path);
    if (!removed.ok()) return txn.fail(removed.err());
    changed = changed || *removed;
  }
  if (built && changed) {
    if (auto s = mark_indexed(db); !s.ok()) return txn.fail(s.err());
  }
  return txn.commit();
}

Result<bool> index_file(SqliteDb& db, const fs::path& root, std::string_view rel_path) {
  const bool built = read_last_index_time(db).has_value();
  const auto type = source_type_for_path(rel_path);
  if (!type) return false;
  // A path that would leave the data directory is not one the index takes.
  auto full = join_data_path(root, rel_path);
  if (!full.ok()) return false;
  if (!is_markdown_name(full->native())) return false;
  // Links are followed, but only to a regular file: reading a pipe or a
  // device (a link to /dev/zero, say) would never end.
  struct stat st;
  if (::stat(full->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (is_excluded_path(*full)) return false;

  auto text = read_utf8_file(*full);
  if (!text.ok()) return text.err();
  const FileStamp stamp = file_stamp(*full);
  const ActivityTime activity = document_time(*text, stamp.mtime);
  const std::string title = derive_title(*full, *text);
  const std::string created_at = derive_created_at(*full, *text);
  IndexedDocument doc{rel_path, *type, title, *text, created_at, activity.activity_at,
                      activity.activity_ts, stamp.mtime_ms, stamp.size};
  if (auto s = upsert_document(db, doc); !s.ok()) return s.err();
  if (built) {
    if (auto s = mark_indexed(db); !s.ok()) return s.err();
  }
  return true;
}

Result<bool> remove_document(SqliteDb& db, std::string_view rel_path) {
  const bool built = read_last_index_time(db).has_value();
  auto removed = delete_document(db, digest_hex(rel_path));
  if (!removed.ok()) return removed.err();
  if (built && *removed > 0) {
    if (auto s = mark_indexed(db); !s.ok()) return s.err();
  }
  return *removed > 0;
}

Result<uint32_t> rebuild_index(const fs::path& root) {
  const fs::path db_path = index_db_path(root);
  // The database first: when it cannot be deleted the old index stays whole.
  // Its journal files go too, before anything opens the new file, so that a
  // stale journal is never rolled into the new database.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    fs::path file = db_path;
    file += suffix;
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) continue;
    if (::unlink(file.c_str()) != 0) return make_error(os_error_text(errno));
  }
  auto db = open_database(db_path);
  if (!db.ok()) return db.err();
  return reindex_all(*db, root);
}

}  // namespace penlore
