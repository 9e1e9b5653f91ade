/*
 * Wraps SQLite's C handles in movable owners that release them on destruction and turn failures
 * into `Error`s carrying SQLite's own text. A connection is opened, yields statements that are
 * either owned or borrowed from its cache, and these are bound, stepped and read column by column.
 * The transaction, snapshot and savepoint guards end their scope when destroyed. They point at the
 * `SqliteDb` object itself, so it must neither move nor die while one is alive.
 */
#include "storage/index/sqlite.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace penlore {

namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// SQLite keeps one message per connection, that of its latest call, so this must run before
// anything else uses the connection. The handle is null when opening could not even allocate it.
Error db_error(sqlite3* db) { return make_error(db ? sqlite3_errmsg(db) : "out of memory"); }

}  // namespace

bool is_corruption_error(const Error& error) {
  const std::string_view message = error.message;
  // Errors carry SQLite's texts only: those of the two result codes, and the
  // one it gives when the schema itself cannot be read.
  for (int code : {SQLITE_CORRUPT, SQLITE_NOTADB}) {
    if (message.find(sqlite3_errstr(code)) != std::string_view::npos) return true;
  }
  // Unlike the search above, this matches only at the start: text put in front of the message
  // would hide a broken schema.
  return message.starts_with("malformed database schema");
}

// ---- SqliteStatement ----

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), cached_(other.cached_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    cached_ = other.cached_;
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { release(); }

// A cached statement goes back reset and without bindings, so that the next borrower inherits no
// values and no unfinished read stays open on the connection. Clearing `stmt_` makes a second call
// do nothing.
void SqliteStatement::release() {
  if (!stmt_) return;
  if (cached_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

Error SqliteStatement::last_error() const { return db_error(sqlite3_db_handle(stmt_)); }

Error SqliteStatement::type_error(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return make_error(fmt::format("Invalid column type {} at index: {}, name: {}",
                                storage_class_name(sqlite3_column_type(stmt_, column)), column,
                                name ? name : ""));
}

// Parameters count from 1, whereas the columns read below count from 0. SQLITE_TRANSIENT makes
// SQLite copy the bytes, so the view may die as soon as this returns.
Status SqliteStatement::bind(int index, std::string_view text) {
  // An empty view may have no data at all, which SQLite would bind as NULL.
  if (text.data() == nullptr) text = "";
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    return last_error();
  }
  return ok_status();
}

Status SqliteStatement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return last_error();
  return ok_status();
}

Status SqliteStatement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return last_error();
  return ok_status();
}

// SQLite integers are signed: 2^63 would turn negative in the cast, so it is stored as
// 9223372036854775807, like every larger value.
Status SqliteStatement::bind_count(int index, uint64_t value) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return bind(index, static_cast<int64_t>(value > kMax ? kMax : value));
}

Result<bool> SqliteStatement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return last_error();
  }
}

Status SqliteStatement::run() {
  return each_row([] { return ok_status(); });
}

// sqlite3_reset repeats the error of the last step, so a failure here may mean that the step
// failed, not the reset.
Status SqliteStatement::reset() {
  if (sqlite3_reset(stmt_) != SQLITE_OK) return last_error();
  return ok_status();
}

// NULL and numbers are errors here, never converted. The view points into SQLite's memory and is
// good only until the next step, reset or release of the statement.
Result<std::string_view> SqliteStatement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return type_error(column);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!data) return last_error();  // out of memory while converting
  return std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// Without the type check SQLite would convert silently: NULL or the text "abc" would read as 0.
Result<int64_t> SqliteStatement::integer(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return type_error(column);
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, column));
}

// ---- SqliteDb ----

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {
  // A moved-from container may still hold entries; any left here would be finalized by both
  // objects.
  other.cache_.clear();
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
  }
  return *this;
}

SqliteDb::~SqliteDb() { close(); }

// Cached statements belong to the connection and are finalized here, so those borrowed through
// `cached` must be gone by now.
void SqliteDb::close() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  // close_v2: should an owned statement still be alive, the handle closes
  // once it is finalized instead of failing with SQLITE_BUSY here.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<SqliteDb> SqliteDb::open(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteDb db(raw);  // owns the handle even when the open failed
  if (rc != SQLITE_OK) return db_error(raw);
  // From here on calls may return extended codes; comparing one with a primary code such as
  // SQLITE_BUSY needs its low byte only.
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

Status SqliteDb::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error error = make_error(message ? message : sqlite3_errmsg(db_));
    // SQLite allocated the message, so it is freed here, once the error has been made from it.
    sqlite3_free(message);
    return error;
  }
  return ok_status();
}

// The length is passed, so `sql` need not end in a zero byte. Only its first statement is
// compiled; anything after it is ignored.
Result<SqliteStatement> SqliteDb::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    return last_error();
  }
  return SqliteStatement(stmt, false);
}

// The same `sql` yields the same handle each time, so two live borrowers would share one cursor
// and one set of bindings: let go of the first before asking again.
Result<SqliteStatement> SqliteDb::cached(const char* sql) {
  auto found = cache_.find(sql);
  if (found != cache_.end()) return SqliteStatement(found->second, true);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    return last_error();
  }
  cache_.emplace(sql, stmt);
  return SqliteStatement(stmt, true);
}

// Gives nothing when preparing or stepping fails or there is no row. A NULL in the row still reads
// as 0, so max() over an empty table gives 0. The value is taken before the reset, which discards
// the row.
std::optional<int64_t> single_integer(SqliteDb& db, const char* sql) {
  auto stmt = db.cached(sql);
  if (!stmt.ok()) return std::nullopt;
  auto row = stmt->step();
  std::optional<int64_t> value;
  if (row.ok() && *row) value = sqlite3_column_int64(stmt->get(), 0);
  (void)stmt->reset();
  return value;
}

int64_t SqliteDb::changes() const { return sqlite3_changes64(db_); }

// SQLite switches autocommit off inside BEGIN or an outermost SAVEPOINT, and on again when the
// transaction ends, even by its own rollback.
bool SqliteDb::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Error SqliteDb::last_error() const { return db_error(db_); }

// ---- SqliteTransaction ----

Result<SqliteTransaction> SqliteTransaction::begin(SqliteDb& db) {
  // IMMEDIATE takes the write lock now, so a competing writer makes this fail rather than a later
  // write. It also fails inside an open transaction, as BEGIN does not nest.
  if (auto s = db.exec("BEGIN IMMEDIATE"); !s.ok()) return s.err();
  return SqliteTransaction(&db);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteTransaction::~SqliteTransaction() {
  // SQLite may already have rolled back on its own (for instance after an
  // I/O error); then there is nothing left to undo.
  if (db_ && db_->in_transaction()) (void)db_->exec("ROLLBACK");
}

Result<SqliteReadSnapshot> SqliteReadSnapshot::begin(SqliteDb& db) {
  // A plain BEGIN takes no lock yet: the view of the data is fixed by the first read, not here.
  if (auto s = db.exec("BEGIN"); !s.ok()) return s.err();
  return SqliteReadSnapshot(&db);
}

SqliteReadSnapshot::SqliteReadSnapshot(SqliteReadSnapshot&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteReadSnapshot::~SqliteReadSnapshot() {
  if (db_ && db_->in_transaction()) (void)db_->exec("COMMIT");
}

Status SqliteTransaction::commit() {
  // Giving up `db_` first leaves the destructor nothing to do, so a failed COMMIT has to be rolled
  // back below.
  SqliteDb* db = std::exchange(db_, nullptr);
  if (!db || !db->in_transaction()) return ok_status();
  auto status = db->exec("COMMIT");
  if (!status.ok() && db->in_transaction()) (void)db->exec("ROLLBACK");
  return status;
}

// ---- SqliteSavepoint ----

Result<SqliteSavepoint> SqliteSavepoint::begin(SqliteDb& db) {
  // Nests inside an open transaction, or starts one if there is none. All savepoints share this
  // name and SQLite picks the newest, so nested ones must end in reverse order.
  if (auto s = db.exec("SAVEPOINT penlore_write"); !s.ok()) return s.err();
  return SqliteSavepoint(&db);
}

SqliteSavepoint::SqliteSavepoint(SqliteSavepoint&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteSavepoint::~SqliteSavepoint() {
  // ROLLBACK TO undoes the work but leaves the savepoint in place; RELEASE then removes it, and
  // ends the transaction if the savepoint had started it.
  if (db_ && db_->in_transaction()) {
    (void)db_->exec("ROLLBACK TO penlore_write");
    (void)db_->exec("RELEASE penlore_write");
  }
}

Status SqliteSavepoint::release() {
  if (!db_ || !db_->in_transaction()) {
    db_ = nullptr;
    return ok_status();
  }
  auto status = db_->exec("RELEASE penlore_write");
  // On failure the destructor still undoes the work since the savepoint.
  if (status.ok()) db_ = nullptr;
  return status;
}

// FTS5 hands out its interface by writing through the bound pointer while the statement steps. The
// result stays null when the function is missing or the step fails, so callers must check it.
fts5_api* fts5_interface(SqliteDb& db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
  (void)sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return api;
}

}  // namespace penlore
