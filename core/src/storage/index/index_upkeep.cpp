#include "storage/index/index_upkeep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/files/contained_path.h"
#include "storage/files/document_time.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_writes.h"
#include "storage/index/trigram_backlog.h"
#include "utils/sha256.h"
#include "utils/text_file.h"

namespace penlore {

namespace fs = std::filesystem;

Status refresh_folder(SqliteDb& db, const fs::path& root, std::string_view folder) {
  const bool built = read_last_index_time(db).has_value();
  const int64_t indexed_ns = index_write_moment(db);

  struct Listed {
    fs::path full;
    std::string rel;
    FileStamp stamp;
  };
  std::vector<Listed> listed;
  const fs::path dir = root / fs::path(std::string(folder));
  if (entry_exists(dir)) {
    (void)walk_files(dir, [&](const fs::path& file) -> Status {
      if (is_markdown_name(file.native()) && !is_excluded_path(file)) {
        listed.push_back(
            Listed{file, relative_text(root.native(), file.native()), file_stamp(file)});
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
    auto bytes = read_file_bytes(file.full);
    if (!bytes.ok()) return txn.fail(bytes.err());
    const std::string_view text = indexed_text(file.rel, *bytes);
    const auto mtime = file_stamp(file.full).mtime;
    const auto file_type = source_type_for_path(file.rel);
    if (!file_type) continue;
    const ActivityTime activity = document_time(text, mtime);
    const std::string title = derive_title(file.full, text);
    const std::string created_at = derive_created_at(file.full, text);
    IndexedDocument doc{file.rel,
                        *file_type,
                        title,
                        text,
                        created_at,
                        activity.activity_at,
                        activity.activity_ts,
                        file.stamp.mtime_ms,
                        file.stamp.size,
                        file.stamp.identity,
                        indexed_ns};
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

  const int64_t indexed_ns = index_write_moment(db);
  auto bytes = read_file_bytes(*full);
  if (!bytes.ok()) return bytes.err();
  const std::string_view text = indexed_text(rel_path, *bytes);
  const FileStamp stamp = file_stamp(*full);
  const ActivityTime activity = document_time(text, stamp.mtime);
  const std::string title = derive_title(*full, text);
  const std::string created_at = derive_created_at(*full, text);
  IndexedDocument doc{rel_path,
                      *type,
                      title,
                      text,
                      created_at,
                      activity.activity_at,
                      activity.activity_ts,
                      stamp.mtime_ms,
                      stamp.size,
                      stamp.identity,
                      indexed_ns};
  if (auto s = upsert_document(db, doc); !s.ok()) return s.err();
  if (built) {
    if (auto s = mark_indexed(db); !s.ok()) return s.err();
  }
  return true;
}

Result<bool> remove_document(SqliteDb& db, std::string_view rel_path) {
  const bool built = read_last_index_time(db).has_value();
  auto removed = delete_document(db, sha256_hex(rel_path));
  if (!removed.ok()) return removed.err();
  if (built && *removed > 0) {
    if (auto s = mark_indexed(db); !s.ok()) return s.err();
  }
  return *removed > 0;
}

Result<uint32_t> rebuild_index(const fs::path& root) {
  // No change is written to the old file once it is gone from its path.
  auto hold = hold_index_keeper(root);
  const fs::path db_path = index_db_path(root);
  stop_trigram_pass(db_path);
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
  return run_full_reindex(*db, root);
}

}  // namespace penlore
