// RAII handles for SQLite: one connection (`SqliteDb`) and its prepared
// statements (`SqliteStatement`), plus transaction and savepoint guards.
//
// Threading: a connection is opened without SQLite's connection mutex and is
// used by one thread only; so are its statements. Errors carry SQLite's own
// message (sqlite3_errmsg) and nothing else.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

class SqliteDb;

// A prepared statement. Either owned (finalized on destruction) or borrowed
// from its connection's cache (reset and unbound on destruction, so the next
// user finds it fresh).
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  // Parameters are numbered from 1, as in "?1".
  Status bind(int index, std::string_view text);
  Status bind(int index, int64_t value);
  Status bind_null(int index);
  // An unsigned count, clamped into SQLite's signed range.
  Status bind_count(int index, uint64_t value);

  // One step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Runs the statement to its end, ignoring rows.
  Status run();
  // Calls `on_row()` (returning Status) for each row; the first failure of a
  // step or of `on_row` ends the loop and is returned.
  template <typename OnRow>
  Status each_row(OnRow&& on_row);
  Status reset();

  // Strict column readers: a value of another storage class (NULL included)
  // is an error that names the column and the class found.
  Result<std::string_view> text(int column) const;
  Result<int64_t> integer(int column) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  friend class SqliteDb;
  SqliteStatement(sqlite3_stmt* stmt, bool cached) : stmt_(stmt), cached_(cached) {}
  Error last_error() const;
  Error type_error(int column) const;
  void release();

  sqlite3_stmt* stmt_ = nullptr;
  bool cached_ = false;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  SqliteDb(SqliteDb&& other) noexcept;
  SqliteDb& operator=(SqliteDb&& other) noexcept;
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  ~SqliteDb();

  static Result<SqliteDb> open(const std::filesystem::path& path, int flags);

  // Runs a batch of statements without parameters.
  Status exec(const char* sql);
  // A statement owned by the caller.
  Result<SqliteStatement> prepare(std::string_view sql);
  // A statement kept by the connection for reuse; `sql` must be a string with
  // static storage (it is the cache key). The returned handle must not
  // outlive the connection, and one SQL text is in use once at a time.
  Result<SqliteStatement> cached(const char* sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const;
  bool in_transaction() const;
  Error last_error() const;

  sqlite3* get() const { return db_; }

 private:
  explicit SqliteDb(sqlite3* db) : db_(db) {}
  void close();

  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;
};

// The first column of the first row of `sql` (a cached statement without
// parameters, `sql` of static storage); none when it fails or has no row.
std::optional<int64_t> single_integer(SqliteDb& db, const char* sql);

// BEGIN IMMEDIATE ... COMMIT. Without commit() the destructor rolls back.
class SqliteTransaction {
 public:
  static Result<SqliteTransaction> begin(SqliteDb& db);
  SqliteTransaction(SqliteTransaction&& other) noexcept;
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(SqliteTransaction&&) = delete;
  ~SqliteTransaction();

  Status commit();

 private:
  explicit SqliteTransaction(SqliteDb* db) : db_(db) {}
  SqliteDb* db_ = nullptr;
};

// BEGIN ... COMMIT around reads that must see one state of the file (a
// deferred transaction: it takes no write lock). Ended by the destructor.
class SqliteReadSnapshot {
 public:
  static Result<SqliteReadSnapshot> begin(SqliteDb& db);
  SqliteReadSnapshot(SqliteReadSnapshot&& other) noexcept;
  SqliteReadSnapshot(const SqliteReadSnapshot&) = delete;
  SqliteReadSnapshot& operator=(const SqliteReadSnapshot&) = delete;
  SqliteReadSnapshot& operator=(SqliteReadSnapshot&&) = delete;
  ~SqliteReadSnapshot();

 private:
  explicit SqliteReadSnapshot(SqliteDb* db) : db_(db) {}
  SqliteDb* db_ = nullptr;
};

// A named savepoint: nests inside a transaction, or opens one of its own.
// Without release() the destructor rolls back to it and releases it, so the
// work since the savepoint leaves no trace.
class SqliteSavepoint {
 public:
  static Result<SqliteSavepoint> begin(SqliteDb& db);
  SqliteSavepoint(SqliteSavepoint&& other) noexcept;
  SqliteSavepoint(const SqliteSavepoint&) = delete;
  SqliteSavepoint& operator=(const SqliteSavepoint&) = delete;
  SqliteSavepoint& operator=(SqliteSavepoint&&) = delete;
  ~SqliteSavepoint();

  Status release();

 private:
  explicit SqliteSavepoint(SqliteDb* db) : db_(db) {}
  SqliteDb* db_ = nullptr;
};

// Whether `error` is SQLite's report of a damaged database file ("database
// disk image is malformed", "file is not a database", a malformed schema).
bool is_corruption_error(const Error& error);

// The connection's FTS5 interface (for tokenizers and auxiliary functions of
// our own); null when FTS5 is not built in.
fts5_api* fts5_interface(SqliteDb& db);

template <typename OnRow>
Status SqliteStatement::each_row(OnRow&& on_row) {
  for (;;) {
    auto row = step();
    if (!row.ok()) return row.err();
    if (!*row) return ok_status();
    if (auto status = on_row(); !status.ok()) return status;
  }
}

}  // namespace penlore
