#include "storage/index/index_upkeep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/files/contained_path.h"
#include "storage/files/data_file_read.h"
#include "storage/files/document_time.h"
#include "storage/files/files.h"
#include "storage/files/metadata_lock.h"
#include "storage/index/database.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_writes.h"
#include "storage/index/trigram_backlog.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/unique_fd.h"

namespace penlore {

namespace fs = std::filesystem;

Status refresh_folder(SqliteDb& db, const fs::path& root, std::string_view folder) {
  const bool built = read_last_index_time(db).has_value();
  const int64_t indexed_ns = index_write_moment(db);

  struct Listed {
    fs::path full;
    std::string rel;
    FileStamp stamp;
    nlink_t links = 1;
  };
  std::vector<Listed> listed;
  const fs::path dir = root / fs::path(std::string(folder));
  if (entry_exists(dir)) {
    (void)walk_files(dir, [&](const fs::path& file) -> Status {
      if (is_markdown_name(file.native()) && !is_excluded_path(file)) {
        struct stat info;
        if (::stat(file.c_str(), &info) != 0) return ok_status();
        listed.push_back(Listed{file, relative_text(root.native(), file.native()), file_stamp(info),
                                info.st_nlink});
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
  const DataFileReader reader(root);
  std::string buffer;
  for (const auto& file : listed) {
    auto found = stored.find(file.rel);
    if (found != stored.end() && found->second.first == file.stamp.mtime_ms &&
        found->second.second == static_cast<int64_t>(file.stamp.size) && file.links == 1) {
      continue;
    }
    struct stat info;
    auto bytes = reader.read_into(file.full.native(), buffer, info);
    if (!bytes.ok()) {
      if (unread_file(bytes.err(), file.full) != UnreadFile::unreadable) seen.erase(file.rel);
      continue;
    }
    const std::string_view text = indexed_text(file.rel, *bytes);
    const auto mtime = file_stamp(info).mtime;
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
  if (is_excluded_path(*full)) return false;
  // Links are followed, but only to a regular file of the data directory
  // with no other name: reading a pipe or a device (a link to /dev/zero,
  // say) would never end, and a file outside is none of the index's.
  struct stat info;
  if (::stat(full->c_str(), &info) != 0) return false;
  std::string buffer;
  auto bytes = DataFileReader(root).read_into(full->native(), buffer, info);
  if (!bytes.ok()) {
    if (DataFileReader::refused(bytes.err()) || is_file_too_large(bytes.err())) return false;
    return bytes.err();
  }
  const int64_t indexed_ns = index_write_moment(db);
  const std::string_view text = indexed_text(rel_path, *bytes);
  const FileStamp stamp = file_stamp(info);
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

namespace {

// The file a rebuild writes beside the index, named as an atomic write's
// temporary file is (".index.db.tmp-<pid>-0"), so that the leftover of a
// process that died while building is known as such.
fs::path build_file_of(const fs::path& db_path) {
  return db_path.parent_path() /
         ("." + db_path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-0");
}

// Removes the build files of processes that are gone.
void remove_abandoned_builds(const fs::path& db_path) { remove_abandoned_temps_of(db_path); }

Status remove_if_present(const fs::path& file) {
  if (::unlink(file.c_str()) == 0 || errno == ENOENT) return ok_status();
  return make_error(os_error_text(errno));
}

Status sync_path(const fs::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace

namespace {

// Where a finished build file goes: over the index (a rebuild), or to the
// index's path only while nothing is there (a first index: another process
// may have made one meanwhile, which stays).
enum class Placement { replace, only_if_missing };

// Serialises the first indexes of this process where no keeper's lock does:
// one builds, the others then find its file.
std::mutex g_first_build_mutex;

// The lock file (in .metadata) of a first index being built.

// Builds the index of `root` in a file of its own, which only this
// connection writes: every page once, with no log to copy it from, and
// never read before it is complete. `fill` writes its rows. A crash leaves
// the index as it was (or none) and a build file that the next build
// removes. With `keep_unfinished`, a `fill` that fails still puts its rows
// in place (not marked built); otherwise they are dropped. Returns `fill`'s
// answer, or the error that kept the file from its place; `placed` tells
// whether it took it.
Result<uint32_t> build_index_file(const fs::path& root, const IndexFill& fill, Placement placement,
                                  bool keep_unfinished, bool& placed) {
  placed = false;
  const fs::path db_path = index_db_path(root);
  std::error_code ec;
  fs::create_directories(db_path.parent_path(), ec);
  if (ec) return make_error(ec.message());
  remove_abandoned_builds(db_path);
  const fs::path build = build_file_of(db_path);
  if (auto s = remove_if_present(build); !s.ok()) return s.err();
  Result<uint32_t> count = make_error("the index was not built");
  {
    auto db = open_new_database_alone(build);
    if (!db.ok()) {
      (void)remove_if_present(build);
      return db.err();
    }
    count = fill(*db);
  }
  if (!count.ok() && !keep_unfinished) {
    (void)remove_if_present(build);
    return count;
  }
  // Complete on the disk before it takes the index's place.
  if (auto s = sync_path(build, O_RDONLY); !s.ok()) {
    (void)remove_if_present(build);
    return s.err();
  }
  if (placement == Placement::only_if_missing) {
    // A second name made in one step, refused when the path is taken.
    const bool linked = ::link(build.c_str(), db_path.c_str()) == 0;
    const int error_number = errno;
    (void)remove_if_present(build);
    if (!linked) {
      if (error_number == EEXIST) return count;
      return make_error(os_error_text(error_number));
    }
  } else {
    // The old file's log and shared memory go before the new file appears
    // at its path: a log left there would be read into the new file. The
    // old file itself is replaced by the rename in one step.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      fs::path file = db_path;
      file += suffix;
      if (auto s = remove_if_present(file); !s.ok()) {
        (void)remove_if_present(build);
        return s.err();
      }
    }
    if (::rename(build.c_str(), db_path.c_str()) != 0) {
      const int error_number = errno;
      (void)remove_if_present(build);
      return make_error(os_error_text(error_number));
    }
  }
  placed = true;
  (void)sync_path(db_path.parent_path(), O_RDONLY | O_DIRECTORY);
  // Opened once as the index: it goes over to the write-ahead log, and the
  // trigram rows left for later get their background pass.
  if (auto db = open_database(db_path, false); !db.ok() && count.ok()) return db.err();
  return count;
}

bool index_file_exists(const fs::path& root) {
  struct stat st;
  return ::lstat(index_db_path(root).c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

Result<uint32_t> rebuild_index(const fs::path& root) {
  // No change is written to the old file once it is gone from its path.
  auto hold = hold_index_keeper(root);
  stop_trigram_pass(index_db_path(root));
  // Searches read the old index meanwhile. A reindex that fails (a row it
  // cannot write) leaves its rows so far, as on any index, not marked built:
  // they take the old file's place all the same, as a damaged old index
  // must not stay.
  bool placed = false;
  return build_index_file(
      root, [&](SqliteDb& db) { return run_full_reindex(db, root); }, Placement::replace, true,
      placed);
}

Result<bool> build_missing_index(const fs::path& root, const IndexFill& fill,
                                 bool keep_unfinished) {
  if (index_file_exists(root)) return false;
  // Under the keeper's lock, as every index writer: its changes wait for
  // the new file, and its full pass is the one that fills it.
  auto hold = hold_index_keeper(root);
  const std::lock_guard first(g_first_build_mutex);
  // Another process's first index of the same directory is waited for in
  // the same way. Without the lock file each process builds its own, and
  // the first one placed stays.
  const auto building = acquire_metadata_lock(root, MetadataFile::index_build_lock);
  if (index_file_exists(root)) return false;
  bool placed = false;
  auto count = build_index_file(root, fill, Placement::only_if_missing, keep_unfinished, placed);
  if (!count.ok() && !placed) return count.err();
  return placed;
}

}  // namespace penlore
