#include "storage/index/sql_id_set.h"

namespace penlore {

namespace {

constexpr const char* kPointerType = "penlore_id_set";

void in_id_set(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto* set = static_cast<const IdSet*>(sqlite3_value_pointer(argv[0], kPointerType));
  const auto* id = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!id) return;  // NULL
  const std::string_view key(id, static_cast<size_t>(sqlite3_value_bytes(argv[1])));
  sqlite3_result_int(context, set && set->find(key) != set->end());
}

}  // namespace

Status register_id_set_function(SqliteDb& db) {
  if (sqlite3_create_function_v2(db.get(), "penlore_in_id_set", 2,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 in_id_set, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return db.last_error();
  }
  return ok_status();
}

Status bind_id_set(SqliteStatement& stmt, int index, const IdSet& set) {
  // SQLite hands the pointer only to functions that ask for the same type
  // name; the cast drops const, which the function restores.
  if (int rc = sqlite3_bind_pointer(stmt.get(), index, const_cast<IdSet*>(&set), kPointerType,
                                    nullptr);
      rc != SQLITE_OK) {
    return make_error(sqlite3_errstr(rc));
  }
  return ok_status();
}

}  // namespace penlore
