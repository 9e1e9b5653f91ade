// Writing and removing the rows of one document (its `documents` row and
// its full-text row, always together), and the pieces the reindex and the
// upkeep share around those writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/document_time.h"
#include "storage/index/document_fields.h"
#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// The values of one document row. The texts belong to the caller.
struct IndexedDocument {
  std::string_view file_path;  // repository-relative, '/' separators
  std::string_view source_type;
  std::string_view title;
  std::string_view content;  // the file's whole text
  std::string_view created_at;
  std::string_view activity_at;
  int64_t activity_ts = 0;
  int64_t file_mtime_ms = 0;
  uint64_t file_size = 0;
  // The file's metadata as it was when its text was read (none: the next
  // full reindex reads the file), and the moment of the index write (see
  // index_write_moment).
  std::optional<FileIdentity> identity = std::nullopt;
  int64_t indexed_ns = 0;
};

// What the index does with a file whose text it could not read.
enum class UnreadFile {
  // Not one of the data directory's own files, or too large: not indexed,
  // and a row it had goes.
  not_indexed,
  // Removed meanwhile: its row goes.
  gone,
  // Still there, but its text cannot be read (its mode, the disk): passed
  // over with its row as it was, so that one such file never stops the
  // index of all the others.
  unreadable,
};
UnreadFile unread_file(const Error& error, const std::filesystem::path& path);

// Writes the document's rows unless the stored row has the same content
// hash, activity time, modification time and size; such a row only gets
// the document's file metadata and write moment.
Status upsert_document(SqliteDb& db, const IndexedDocument& doc);
// The three writes of one document, as one unit: a failure leaves neither a
// new `documents` row without its full-text row nor the reverse. `id` and
// `hash` are the digests of the path and of the content.
Status write_document(SqliteDb& db, const IndexedDocument& doc, std::string_view id,
                      std::string_view hash);
// The same writes without a savepoint of their own, for a caller that holds
// one around several documents. With `new_document` the full-text delete is
// left out, the caller knowing that no row of that id exists; with `noted`
// the change note is, the caller having noted every document changed.
Status write_document_rows(SqliteDb& db, const IndexedDocument& doc, std::string_view id,
                           std::string_view hash, bool new_document, bool noted);
// Deletes a document's two rows by id; the number of `documents` rows removed.
Result<int64_t> delete_document(SqliteDb& db, std::string_view id);
// Stores a document's file metadata and write moment only, in the row of `id`.
Status restamp_document(SqliteDb& db, std::string_view id,
                        const std::optional<FileIdentity>& identity, int64_t indexed_ns);

// Every write and removal of a `documents` row is noted in
// `document_changes` by path, in order, so that a reader holding rows read
// earlier takes only the rows noted since (document_changes_since). Only
// the last few thousand notes are kept.
Status note_document_changed(SqliteDb& db, std::string_view file_path);
// A note that stands for every row: for a writer that writes many rows
// without a note each (a first index).
Status note_every_document_changed(SqliteDb& db);

// The paths noted after `seq`, or `every` when the reader must read every
// row again: the notes it missed are no longer kept, one stands for every
// row, there are more than `most`, or the notes start anew (another file).
struct DocumentChanges {
  // The last note's number, to ask from next time.
  int64_t last_seq = 0;
  bool every = false;
  std::vector<std::string> paths;
};
Result<DocumentChanges> document_changes_since(SqliteDb& db, int64_t seq, size_t most);

// The part of a stored row that decides whether a document must be rewritten.
// The texts belong to the statement row or the buffer it was read from.
struct StoredStamp {
  std::string_view content_hash;
  std::string_view activity_at;
  int64_t activity_ts = 0;
  int64_t file_mtime_ms = 0;
  int64_t file_size = 0;
  // None in rows written before these were kept, or without them.
  std::optional<FileIdentity> identity = std::nullopt;
  int64_t indexed_ns = 0;
};
bool unchanged(const StoredStamp& stored, std::string_view hash, const ActivityTime& activity,
               int64_t mtime_ms, uint64_t size);
// Reads the stamp columns of a row, from `first` on: content_hash,
// activity_at, activity_ts, file_mtime_ms, file_size, file_mtime_ns,
// file_ctime_ns, file_inode, file_device, indexed_at_ns. False when one of
// the first five is unreadable; a NULL among the others leaves no identity.
// The texts are the statement's, valid until its next step.
bool read_stored(const SqliteStatement& stmt, int first, StoredStamp& out);

// The moment an index write begins, in the clock and at the granularity of
// the file system that holds the index: the modification time the index file
// gets when it is touched now (the current time when that fails). A file
// whose times are not older than this moment may have changed after it was
// read, in the same tick of that clock.
int64_t index_write_moment(SqliteDb& db);
// Whether a file whose metadata is `current` is the stored row's without
// reading it: the same metadata, and both its times older than the moment
// the row was written.
bool unchanged_on_disk(const StoredStamp& stored, const FileIdentity& current);

// The full-text query that finds the rows of a document id: `doc_id` has no
// index of its own (an equality test reads every stored text), but an id is
// 64 hex digits, one token of the full-text index.
std::string doc_id_match(std::string_view id);

// The connection's data version (PRAGMA data_version), which changes when
// another connection commits; none when it cannot be read.
std::optional<int64_t> data_version(SqliteDb& db);

// A transaction opened at the first write, so that an index with nothing to
// change never takes the write lock for its rows. Work done before a failure
// is committed: rows written before an unreadable file stay.
class LazyTransaction {
 public:
  explicit LazyTransaction(SqliteDb& db) : db_(db) {}

  Status ensure();
  Status commit();
  // Keeps what was written, then reports `error`.
  Error fail(Error error);

 private:
  SqliteDb& db_;
  std::optional<SqliteTransaction> txn_;
};

}  // namespace penlore
