/*
 * Keeps one row in `documents` and one in `search_index` for each indexed document. A document's
 * id is the digest of its path, and a digest of its content is stored beside its times and size as
 * a stamp. An upsert compares that stamp with the incoming document and writes only when they
 * differ, replacing both rows under one savepoint. Deletion goes through the same full-text
 * helper. LazyTransaction puts off opening a transaction until a caller asks for one.
 */
#include "storage/index_writes.h"

#include <utility>

#include "storage/document_fields.h"

namespace penlore {

namespace {

// Deletes the full-text row of a document id, found through the full-text
// index; the equality test only confirms the match.
Status delete_fulltext(SqliteDb& db, std::string_view id) {
  auto erase = db.cached("DELETE FROM search_index WHERE search_index MATCH ?1 AND doc_id = ?2");
  if (!erase.ok()) return erase.err();
  if (auto s = erase->bind(1, doc_id_match(id)); !s.ok()) return s;
  if (auto s = erase->bind(2, id); !s.ok()) return s;
  return erase->run();
}

}  // namespace

// Title, source type and creation time are not compared, so a difference in those alone causes no
// rewrite.
bool unchanged(const StoredStamp& stored, std::string_view hash, const ActivityTime& activity,
               int64_t mtime_ms, uint64_t size) {
  return stored.content_hash == hash && stored.activity_at == activity.activity_at &&
         stored.activity_ts == activity.activity_ts && stored.file_mtime_ms == mtime_ms &&
         stored.file_size == static_cast<int64_t>(size);
}

// The query must give content_hash, activity_at, activity_ts, file_mtime_ms and file_size in that
// order, starting at column `first`. `out` is left untouched unless all five can be read.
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
    const std::string_view texts[] = {id,        doc.file_path,  doc.source_type,
                                      doc.title, doc.created_at, doc.activity_at};
    // SQL parameters count from 1: texts[0], the id, goes to ?1 and texts[5], the activity time,
    // to ?6.
    for (int i = 0; i < 6; ++i) {
      if (auto s = replace->bind(i + 1, texts[i]); !s.ok()) return s;
    }
    if (auto s = replace->bind(7, doc.activity_ts); !s.ok()) return s;
    if (auto s = replace->bind(8, doc.file_mtime_ms); !s.ok()) return s;
    if (auto s = replace->bind_count(9, doc.file_size); !s.ok()) return s;
    if (auto s = replace->bind(10, hash); !s.ok()) return s;
    if (auto s = replace->run(); !s.ok()) return s;
  }
  // The full-text table has no unique key to replace by, so the old row must go before the new one
  // is added. For a new document this deletes nothing.
  if (auto s = delete_fulltext(db, id); !s.ok()) return s;
  {
    auto insert =
        db.cached("INSERT INTO search_index (doc_id, title, content) VALUES (?1, ?2, ?3)");
    if (!insert.ok()) return insert.err();
    if (auto s = insert->bind(1, id); !s.ok()) return s;
    if (auto s = insert->bind(2, doc.title); !s.ok()) return s;
    if (auto s = insert->bind(3, doc.content); !s.ok()) return s;
    if (auto s = insert->run(); !s.ok()) return s;
  }
  return savepoint->release();
}

Result<int64_t> delete_document(SqliteDb& db, std::string_view id) {
  auto stmt = db.cached("DELETE FROM documents WHERE id = ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, id); !s.ok()) return s.err();
  if (auto s = stmt->run(); !s.ok()) return s.err();
  // Read before the full-text delete, whose own count would take the place of this one.
  const int64_t removed = db.changes();
  if (auto s = delete_fulltext(db, id); !s.ok()) return s.err();
  return removed;
}

Status LazyTransaction::ensure() {
  // Inside a transaction someone else began, `txn_` stays empty, so commit() does nothing and the
  // end is left to its owner.
  if (txn_ || db_.in_transaction()) return ok_status();
  auto txn = SqliteTransaction::begin(db_);
  if (!txn.ok()) return txn.err();
  txn_.emplace(std::move(txn).value());
  return ok_status();
}

Status LazyTransaction::commit() {
  if (!txn_) return ok_status();
  auto status = txn_->commit();
  // Dropped even when the commit failed; a later ensure() then starts afresh.
  txn_.reset();
  return status;
}

// Keeps the writes made before the error by committing them. The commit's own status is discarded
// so that the caller sees the first error.
Error LazyTransaction::fail(Error error) {
  (void)commit();
  return error;
}

// SQLite changes this number when another connection commits, not for commits on `db` itself, so
// only values read on the same connection can be compared.
std::optional<int64_t> data_version(SqliteDb& db) {
  auto stmt = db.cached("PRAGMA data_version");
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !*row) return std::nullopt;
  auto version = stmt->integer(0);
  if (!version.ok()) return std::nullopt;
  return *version;
}

// The id ab12 gives doc_id : "ab12", a phrase limited to that column. The id goes in unescaped, so
// it must hold no double quote; the hex digests from upsert_document hold none.
std::string doc_id_match(std::string_view id) {
  std::string match = "doc_id : \"";
  match.append(id).append("\"");
  return match;
}

Status upsert_document(SqliteDb& db, const IndexedDocument& doc) {
  const std::string id = digest_hex(doc.file_path);
  const std::string hash = digest_hex(doc.content);
  const ActivityTime activity{std::string(doc.activity_at), doc.activity_ts};
  // A lookup that fails is not reported: it counts as no stored row, and the document is written.
  if (auto lookup =
          db.cached("SELECT content_hash, activity_at, activity_ts, file_mtime_ms, file_size "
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

}  // namespace penlore
