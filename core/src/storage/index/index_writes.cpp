/*
 * Keeps the database rows of one document in step: its `documents` row, its full-text row, its
 * trigrams and a note of the change. `upsert_document` derives the id from the path and a hash
 * from the content, compares them with the stored row, and then does nothing, restamps the file
 * metadata, or rewrites the rows inside a savepoint. Rewrites and removals both consult the
 * pending mark, which tells whether a full-text row already has trigrams or gets them from a later
 * pass. A change is noted before the row itself is touched, and `document_changes_since` turns
 * those notes into the list of paths a reader must load again.
 */
#include "storage/index/index_writes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <utility>
#include <vector>

#include "storage/files/data_file_read.h"
#include "storage/files/files.h"
#include "storage/index/document_fields.h"
#include "storage/index/trigram_backlog.h"
#include "storage/index/trigram_index.h"
#include "utils/sha256.h"

namespace penlore {

namespace {

// Deletes the full-text row of a document id, found through the full-text
// index (the equality test only confirms the match), and its trigrams, which
// are removed with the title and text they were added with; a row above the
// pending mark (`pending_after`) has none yet.
Status delete_fulltext(SqliteDb& db, std::string_view id, std::optional<int64_t> pending_after) {
  // Owns its strings because the texts read from the statement last only until its next step,
  // while the deletes run after the whole read.
  struct Row {
    int64_t rowid;
    std::string title;
    std::string content;
  };
  // Matches are collected before anything is deleted, so the search never steps over a table that
  // is being changed beneath it.
  std::vector<Row> rows;
  {
    auto find = db.cached(
        "SELECT rowid, title, content FROM search_index WHERE search_index MATCH ?1 AND doc_id = "
        "?2");
    if (!find.ok()) return find.err();
    if (auto s = find->bind(1, doc_id_match(id)); !s.ok()) return s;
    if (auto s = find->bind(2, id); !s.ok()) return s;
    auto status = find->each_row([&]() -> Status {
      auto rowid = find->integer(0);
      auto title = find->text(1);
      auto content = find->text(2);
      if (!rowid.ok()) return rowid.err();
      if (!title.ok()) return title.err();
      if (!content.ok()) return content.err();
      rows.push_back(Row{*rowid, std::string(*title), std::string(*content)});
      return ok_status();
    });
    if (!status.ok()) return status;
  }
  for (const Row& row : rows) {
    // With a mark of 100, row 100 has trigrams to remove and row 101 does not; without a mark
    // every row has them. `write_document_rows` uses the same boundary when it adds trigrams, and
    // the two must agree.
    if (!pending_after || row.rowid <= *pending_after) {
      if (auto s = remove_trigram_row(db, row.rowid, row.title, row.content); !s.ok()) return s;
    }
    auto erase = db.cached("DELETE FROM search_index WHERE rowid = ?1");
    if (!erase.ok()) return erase.err();
    if (auto s = erase->bind(1, row.rowid); !s.ok()) return s;
    if (auto s = erase->run(); !s.ok()) return s;
  }
  return ok_status();
}

// Binds the file metadata and write moment to five parameters from `first`
// (NULL without metadata).
Status bind_identity(SqliteStatement& stmt, int first, const std::optional<FileIdentity>& identity,
                     int64_t indexed_ns) {
  if (!identity) {
    for (int i = 0; i < 5; ++i) {
      if (auto s = stmt.bind_null(first + i); !s.ok()) return s;
    }
    return ok_status();
  }
  // The order must match the columns in both SQL statements that bind here. The size is left out
  // because it has its own column, `file_size`, from which `read_stored` puts it back into the
  // identity.
  const int64_t values[] = {identity->mtime_ns, identity->ctime_ns, identity->inode,
                            identity->device, indexed_ns};
  for (int i = 0; i < 5; ++i) {
    if (auto s = stmt.bind(first + i, values[i]); !s.ok()) return s;
  }
  return ok_status();
}

// How many change notes are kept: a reader further behind reads every row.
constexpr int64_t kKeptChangeNotes = 4096;

// Drops the oldest notes now and then, once the note numbered `seq` is in.
Status trim_change_notes(SqliteDb& db, int64_t seq) {
  // Trimming runs once per 512 notes, so the table may exceed the limit by up to 511. Note 4608 is
  // the first to trim: it drops numbers up to 512 and leaves 513 to 4608, exactly 4096.
  if (seq % 512 != 0 || seq <= kKeptChangeNotes) return ok_status();
  auto trim = db.cached("DELETE FROM document_changes WHERE seq <= ?1");
  if (!trim.ok()) return trim.err();
  if (auto s = trim->bind(1, seq - kKeptChangeNotes); !s.ok()) return s;
  return trim->run();
}

// Notes the row of `id` changed, before it is written or removed; nothing
// when there is no such row.
Status note_change_of_id(SqliteDb& db, std::string_view id) {
  // The path is copied out of the row itself, so this has to run while the row still exists.
  auto note = db.cached(
      "INSERT INTO document_changes (file_path) SELECT file_path FROM documents WHERE id = ?1");
  if (!note.ok()) return note.err();
  if (auto s = note->bind(1, id); !s.ok()) return s;
  if (auto s = note->run(); !s.ok()) return s;
  // When nothing was inserted, the last insert rowid would belong to some earlier insert, so it
  // must not be taken for a note number.
  if (db.changes() == 0) return ok_status();
  return trim_change_notes(db, sqlite3_last_insert_rowid(db.get()));
}

// A note of the path's row, or of every row (none).
Status add_change_note(SqliteDb& db, std::optional<std::string_view> file_path) {
  auto note = db.cached("INSERT INTO document_changes (file_path) VALUES (?1)");
  if (!note.ok()) return note.err();
  // A NULL path is the mark that stands for every row; `document_changes_since` tests for it.
  if (auto s = file_path ? note->bind(1, *file_path) : note->bind_null(1); !s.ok()) return s;
  if (auto s = note->run(); !s.ok()) return s;
  return trim_change_notes(db, sqlite3_last_insert_rowid(db.get()));
}

}  // namespace

Status note_document_changed(SqliteDb& db, std::string_view file_path) {
  return add_change_note(db, file_path);
}

Status note_every_document_changed(SqliteDb& db) { return add_change_note(db, std::nullopt); }

Result<DocumentChanges> document_changes_since(SqliteDb& db, int64_t seq, size_t most) {
  DocumentChanges out;
  out.last_seq = seq;
  {
    auto range = db.cached("SELECT min(seq), max(seq) FROM document_changes");
    if (!range.ok()) return range.err();
    auto row = range->step();
    if (!row.ok()) return row.err();
    // An aggregate over an empty table still gives one row, holding NULLs, so getting a row does
    // not prove there are notes.
    const bool any = *row && sqlite3_column_type(range->get(), 0) != SQLITE_NULL;
    const int64_t first = any ? sqlite3_column_int64(range->get(), 0) : 0;
    const int64_t last = any ? sqlite3_column_int64(range->get(), 1) : 0;
    (void)range->reset();
    // Numbers are given in order and only the oldest are dropped: notes
    // numbered below the reader's, or a gap after it, mean it missed some.
    if (last < seq || (any && first > seq + 1)) {
      // A reader at 10 is fine when the oldest note is 11, but with 12 it has missed note 11. A
      // reader at 5 facing an empty table also lands here, since `last` is then 0, and it starts
      // again from 0.
      out.every = true;
      out.last_seq = last;
      return out;
    }
    if (last == seq) return out;
  }
  auto notes = db.cached("SELECT seq, file_path FROM document_changes WHERE seq > ?1 ORDER BY seq");
  if (!notes.ok()) return notes.err();
  if (auto s = notes->bind(1, seq); !s.ok()) return s.err();
  Status read = notes->each_row([&]() -> Status {
    auto at = notes->integer(0);
    if (!at.ok()) return at.err();
    // Advanced before the check on `every`, so that the loop still reaches the newest number after
    // it has stopped collecting paths.
    out.last_seq = *at;
    if (out.every) return ok_status();
    // The limit counts notes, not distinct paths: a document changed twice is listed twice. With
    // `most` at 2, the third note switches to `every`.
    if (sqlite3_column_type(notes->get(), 1) == SQLITE_NULL || out.paths.size() >= most) {
      out.every = true;
      out.paths.clear();
      return ok_status();
    }
    auto path = notes->text(1);
    if (!path.ok()) return path.err();
    out.paths.emplace_back(*path);
    return ok_status();
  });
  if (!read.ok()) return read.err();
  return out;
}

bool unchanged(const StoredStamp& stored, std::string_view hash, const ActivityTime& activity,
               int64_t mtime_ms, uint64_t size) {
  return stored.content_hash == hash && stored.activity_at == activity.activity_at &&
         stored.activity_ts == activity.activity_ts && stored.file_mtime_ms == mtime_ms &&
         stored.file_size == static_cast<int64_t>(size);
}

bool read_stored(const SqliteStatement& stmt, int first, StoredStamp& out) {
  auto hash = stmt.text(first);
  auto at = stmt.text(first + 1);
  auto ts = stmt.integer(first + 2);
  auto mtime = stmt.integer(first + 3);
  auto size = stmt.integer(first + 4);
  if (!hash.ok() || !at.ok() || !ts.ok() || !mtime.ok() || !size.ok()) return false;
  // The identity starts out empty, and the row still counts as read if the later columns are
  // missing; such a row can never pass `unchanged_on_disk`.
  out = StoredStamp{*hash, *at, *ts, *mtime, *size, std::nullopt, 0};
  auto mtime_ns = stmt.integer(first + 5);
  auto ctime_ns = stmt.integer(first + 6);
  auto inode = stmt.integer(first + 7);
  auto device = stmt.integer(first + 8);
  auto indexed = stmt.integer(first + 9);
  // All five or none: a partly filled identity could not be compared with a file's metadata in a
  // meaningful way.
  if (mtime_ns.ok() && ctime_ns.ok() && inode.ok() && device.ok() && indexed.ok()) {
    out.identity = FileIdentity{*mtime_ns, *ctime_ns, *size, *inode, *device};
    out.indexed_ns = *indexed;
  }
  return true;
}

bool unchanged_on_disk(const StoredStamp& stored, const FileIdentity& current) {
  // The comparison is strict on purpose. A file stamped 1000 and indexed at moment 1000 may have
  // been written again within that same tick, so it counts as changed and is read again; stamped
  // 999, it is accepted.
  return stored.identity && *stored.identity == current && current.mtime_ns < stored.indexed_ns &&
         current.ctime_ns < stored.indexed_ns;
}

int64_t index_write_moment(SqliteDb& db) {
  auto ns = [](const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  // The file system stamps files with its own coarse clock, cut to its
  // granularity: a moment read from that clock compares with file times
  // where the system clock, finer or ahead of it, would not.
  const char* file = sqlite3_db_filename(db.get(), "main");
  struct stat st;
  // The null times set the file's stamps to now, and reading them back gives that moment as the
  // file system stores it. A database without a file has a null or empty name and takes the clock
  // below.
  if (file && *file && ::utimensat(AT_FDCWD, file, nullptr, 0) == 0 && ::stat(file, &st) == 0) {
    return ns(st.st_mtim);
  }
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return ns(now);
}

Status restamp_document(SqliteDb& db, std::string_view id,
                        const std::optional<FileIdentity>& identity, int64_t indexed_ns) {
  // Metadata alone is noted too, since a reader may hold the stamps of the row as well as its
  // text.
  if (auto s = note_change_of_id(db, id); !s.ok()) return s;
  auto stmt = db.cached(
      "UPDATE documents SET file_mtime_ns = ?2, file_ctime_ns = ?3, file_inode = ?4, "
      "file_device = ?5, indexed_at_ns = ?6 WHERE id = ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, id); !s.ok()) return s;
  // Fills parameters 2 to 6, in the order the SET list names them.
  if (auto s = bind_identity(*stmt, 2, identity, indexed_ns); !s.ok()) return s;
  return stmt->run();
}

Status write_document(SqliteDb& db, const IndexedDocument& doc, std::string_view id,
                      std::string_view hash) {
  auto savepoint = SqliteSavepoint::begin(db);
  if (!savepoint.ok()) return savepoint.err();
  // Returning here skips `release`, which is reached only once every row has been written.
  if (auto s = write_document_rows(db, doc, id, hash, false, false); !s.ok()) return s;
  return savepoint->release();
}

Status write_document_rows(SqliteDb& db, const IndexedDocument& doc, std::string_view id,
                           std::string_view hash, bool new_document, bool noted) {
  if (!noted) {
    if (auto s = note_document_changed(db, doc.file_path); !s.ok()) return s;
  }
  {
    // Replacing by id lets the same statement serve new and known documents, without the caller
    // saying which it has.
    auto replace = db.cached(
        "INSERT OR REPLACE INTO documents (id, file_path, source_type, title, created_at, "
        "activity_at, activity_ts, file_mtime_ms, file_size, content_hash, file_mtime_ns, "
        "file_ctime_ns, file_inode, file_device, indexed_at_ns, source) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    if (!replace.ok()) return replace.err();
    const std::string_view texts[] = {id,        doc.file_path,  doc.source_type,
                                      doc.title, doc.created_at, doc.activity_at};
    for (int i = 0; i < 6; ++i) {
      if (auto s = replace->bind(i + 1, texts[i]); !s.ok()) return s;
    }
    if (auto s = replace->bind(7, doc.activity_ts); !s.ok()) return s;
    if (auto s = replace->bind(8, doc.file_mtime_ms); !s.ok()) return s;
    if (auto s = replace->bind_count(9, doc.file_size); !s.ok()) return s;
    if (auto s = replace->bind(10, hash); !s.ok()) return s;
    // Takes parameters 11 to 15, which is why the source follows at 16.
    if (auto s = bind_identity(*replace, 11, doc.identity, doc.indexed_ns); !s.ok()) return s;
    const std::optional<std::string> source = document_source(doc.content);
    if (auto s = source ? replace->bind(16, *source) : replace->bind_null(16); !s.ok()) return s;
    if (auto s = replace->run(); !s.ok()) return s;
  }
  // Read under the write lock the statement above took.
  auto pending_after = trigrams_pending_after(db);
  if (!pending_after.ok()) return pending_after.err();
  if (!new_document) {
    // The old full-text row has to go before the new one is inserted: the search is by document id
    // and would otherwise find and delete the new row as well.
    if (auto s = delete_fulltext(db, id, *pending_after); !s.ok()) return s;
  }
  {
    auto insert =
        db.cached("INSERT INTO search_index (doc_id, title, content) VALUES (?1, ?2, ?3)");
    if (!insert.ok()) return insert.err();
    if (auto s = insert->bind(1, id); !s.ok()) return s;
    if (auto s = insert->bind(2, doc.title); !s.ok()) return s;
    if (auto s = insert->bind(3, doc.content); !s.ok()) return s;
    if (auto s = insert->run(); !s.ok()) return s;
  }
  // Taken straight after the insert, because adding trigrams may insert rows of its own and change
  // this value.
  const int64_t rowid = sqlite3_last_insert_rowid(db.get());
  // A row above the pending mark gets its trigram rows from the later pass.
  if (*pending_after && rowid > **pending_after) return ok_status();
  // Reached when there is no pending mark or the row lies at or below it, rows the later pass will
  // not cover.
  return add_trigram_row(db, rowid, doc.title, doc.content);
}

Result<int64_t> delete_document(SqliteDb& db, std::string_view id) {
  // Comes first because the note takes its path from the row about to be deleted.
  if (auto s = note_change_of_id(db, id); !s.ok()) return s.err();
  auto stmt = db.cached("DELETE FROM documents WHERE id = ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, id); !s.ok()) return s.err();
  if (auto s = stmt->run(); !s.ok()) return s.err();
  // Read before the full-text deletes, whose own statements would overwrite the count. Those
  // deletes run even when this is 0, so a full-text row left without a `documents` row goes too.
  const int64_t removed = db.changes();
  auto pending_after = trigrams_pending_after(db);
  if (!pending_after.ok()) return pending_after.err();
  if (auto s = delete_fulltext(db, id, *pending_after); !s.ok()) return s.err();
  return removed;
}

Status LazyTransaction::ensure() {
  // When the caller already has a transaction open, none is started here, and `commit` then leaves
  // the caller's alone.
  if (txn_ || db_.in_transaction()) return ok_status();
  auto txn = SqliteTransaction::begin(db_);
  if (!txn.ok()) return txn.err();
  txn_.emplace(std::move(txn).value());
  return ok_status();
}

Status LazyTransaction::commit() {
  if (!txn_) return ok_status();
  auto status = txn_->commit();
  // Dropped even when the commit failed, so the next `ensure` looks at the connection afresh.
  txn_.reset();
  return status;
}

// The result of the commit is ignored so that the caller sees the error that stopped the work, not
// a later one.
Error LazyTransaction::fail(Error error) {
  (void)commit();
  return error;
}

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
  // An id of ab12 gives doc_id : "ab12". The id goes in as it is, so it must not contain a double
  // quote; hex digests never do.
  std::string match = "doc_id : \"";
  match.append(id).append("\"");
  return match;
}

UnreadFile unread_file(const Error& error, const std::filesystem::path& path) {
  // Tested before the path is looked at, since a refused or oversized file usually still exists
  // and would otherwise be reported as unreadable, keeping its old row.
  if (DataFileReader::refused(error) || is_file_too_large(error)) return UnreadFile::not_indexed;
  return entry_exists(path) ? UnreadFile::unreadable : UnreadFile::gone;
}

Status upsert_document(SqliteDb& db, const IndexedDocument& doc) {
  const std::string id = sha256_hex(doc.file_path);
  const std::string hash = sha256_hex(doc.content);
  const ActivityTime activity{std::string(doc.activity_at), doc.activity_ts};
  // A lookup that fails, finds no row or cannot read the stamp falls through to the full write, so
  // a doubtful row is rewritten rather than trusted.
  if (auto lookup =
          db.cached("SELECT content_hash, activity_at, activity_ts, file_mtime_ms, file_size, "
                    "file_mtime_ns, file_ctime_ns, file_inode, file_device, indexed_at_ns "
                    "FROM documents WHERE id = ?1");
      lookup.ok() && lookup->bind(1, id).ok()) {
    auto row = lookup->step();
    StoredStamp stored;
    if (row.ok() && *row && read_stored(*lookup, 0, stored) &&
        unchanged(stored, hash, activity, doc.file_mtime_ms, doc.file_size)) {
      // Content and metadata both match, so nothing is written and no change is noted.
      if (stored.identity == doc.identity && stored.indexed_ns == doc.indexed_ns) {
        return ok_status();
      }
      (void)lookup->reset();
      // The lookup is reset first, so its read of the row is finished before that row is updated.
      // From here on the texts in `stored` must not be used.
      return restamp_document(db, id, doc.identity, doc.indexed_ns);
    }
  }
  return write_document(db, doc, id, hash);
}

}  // namespace penlore
