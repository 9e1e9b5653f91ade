// Keeping the index in step with the Markdown files of the data directory:
// the full reindex of the ten indexed folders, the refresh of one folder,
// single-file upkeep, and the full rebuild.
//
// Every call works on the caller's connection and thread. A document's writes
// (its `documents` row and its full-text row) are one atomic unit, and the
// full reindex and the folder refresh write their rows in one transaction;
// the full reindex reads and hashes files on several threads but writes on
// the calling thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/sql_id_set.h"
#include "storage/sqlite.h"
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
};

struct FileStamp {
  std::chrono::system_clock::time_point mtime;
  int64_t mtime_ms = 0;  // 0 before the epoch
  uint64_t size = 0;
};

// Walks the indexed folders, writes every changed row, removes the rows of
// files that are gone and marks the index built. Returns the number of
// Markdown files processed (changed or not).
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root);

// A LIKE pattern tested against every text the full reindex reads, so that
// a search after the reindex need not read the stored texts again.
struct ContentScan {
  std::string pattern;
  // Ids of the documents whose text matches.
  IdSet matched;
  // Set when the reindex succeeded and no other connection committed while
  // it ran: the connection's data version then. As long as it stays the
  // same, the stored texts are exactly the texts scanned (every document
  // has one full-text row, whose text hashes to its `content_hash`).
  std::optional<int64_t> data_version;
};
// reindex_all, testing `scan`'s pattern against each file's text on the way.
Result<uint32_t> reindex_all(SqliteDb& db, const std::filesystem::path& root, ContentScan* scan);
// The connection's data version (PRAGMA data_version), which changes when
// another connection commits; none when it cannot be read.
std::optional<int64_t> data_version(SqliteDb& db);
// Brings the rows of one folder (relative to `root`) up to date, reading
// only files whose modification time or size changed.
Status refresh_folder(SqliteDb& db, const std::filesystem::path& root, std::string_view folder);
// Indexes one file; false when it is not a file the index takes.
Result<bool> index_file(SqliteDb& db, const std::filesystem::path& root, std::string_view rel_path);
// Removes one document; true when a row was removed.
Result<bool> remove_document(SqliteDb& db, std::string_view rel_path);
// Deletes the index file (and its journal files) and runs a full reindex on
// a new one.
Result<uint32_t> rebuild_index(const std::filesystem::path& root);

// Writes the document's rows unless the stored row has the same content
// hash, activity time, modification time and size.
Status upsert_document(SqliteDb& db, const IndexedDocument& doc);

// The full-text query that finds the rows of a document id: `doc_id` has no
// index of its own (an equality test reads every stored text), but an id is
// 64 hex digits, one token of the full-text index.
std::string doc_id_match(std::string_view id);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string digest_hex(std::string_view bytes);
// The first line that begins with "# " (repeated "# " removed), else the
// file name without extension.
std::string derive_title(const std::filesystem::path& path, std::string_view text);
// The front matter's creation value, else the first ten characters of the
// file name without extension.
std::string derive_created_at(const std::filesystem::path& path, std::string_view text);
// Modification time and size; the epoch and 0 when they cannot be read.
FileStamp file_stamp(const std::filesystem::path& path);

std::optional<std::string_view> source_type_for_path(std::string_view rel_path);
std::optional<std::string_view> source_type_for_folder(std::string_view folder);
// Paths inside a ".git" or ".metadata" folder are never indexed.
bool is_excluded_path(const std::filesystem::path& path);

// The rows of a folder: paths beginning with the folder (leading and
// trailing '/' removed) and '/', as the half-open text range
// [lower, upper), compared byte for byte. Wildcard characters in a folder
// name have no special meaning.
struct FolderRange {
  std::string lower;
  std::string upper;
};
FolderRange folder_range(std::string_view folder);
// Binds ?1 and ?2 to the folder's range and, when `type` is given, ?3 to it.
Status bind_folder_filter(SqliteStatement& stmt, const FolderRange& range,
                          std::optional<std::string_view> type);

}  // namespace penlore
