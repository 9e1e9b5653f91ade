/*
 * Checks how an index database is opened, created, upgraded and stamped, using real SQLite files
 * in a temporary home. A test prepares the state on disk, opens it through open_database and then
 * reads the result back with plain SQL or with has_index_time and read_last_index_time. The state
 * shared between steps is the file itself, so tests about reopening close the first connection by
 * ending its scope before they open the same path again. The stored time survives an open when the
 * stored schema version is the one mark_indexed writes, and is forgotten otherwise.
 */
#include "storage/index/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>

#include "index_fixture.h"
#include "temp_home.h"

namespace penlore {
namespace {

using testing::query_rows;
using ::testing::ElementsAre;

std::filesystem::path db_path(const testing::TempHome& home) {
  return index_db_path(home.data_dir());
}

// Gtest's ASSERT macros need a function returning void, so a failed open is recorded here with
// EXPECT and its error text.
SqliteDb open_ok(const std::filesystem::path& path) {
  auto db = open_database(path);
  EXPECT_TRUE(db.ok()) << db.error();
  return std::move(db).value();
}

TEST(OpenDatabase, CreatesFolderFileAndSchema) {
  testing::TempHome home;
  SqliteDb db = open_ok(db_path(home));
  EXPECT_TRUE(std::filesystem::is_regular_file(db_path(home)));
  // The name list also asks for idx_docs_file_path, which is missing from the expected rows: a new
  // file must not have it. Rows are sorted by name and not by type, and '_' sorts before 's', so
  // document_changes comes before documents.
  EXPECT_EQ(query_rows(db,
                       "SELECT type || ':' || name FROM sqlite_master WHERE name IN "
                       "('documents','search_index','metadata','idx_docs_type','idx_docs_created',"
                       "'idx_docs_file_path','idx_docs_activity','document_changes') ORDER BY name"),
            (std::vector<std::string>{"table:document_changes", "table:documents",
                                      "index:idx_docs_activity", "index:idx_docs_created",
                                      "index:idx_docs_type", "table:metadata",
                                      "table:search_index"}));
  // A path is found through the index of its UNIQUE constraint.
  EXPECT_THAT(query_rows(db, "EXPLAIN QUERY PLAN SELECT title FROM documents WHERE file_path = 'a'"),
              ElementsAre(::testing::HasSubstr("sqlite_autoindex_documents_2 (file_path=?)")));
  // Creating the schema writes no version row; the version arrives with mark_indexed.
  EXPECT_TRUE(query_rows(db, "SELECT * FROM metadata").empty());
  // The outer result tells whether the query worked, the inner bool whether a time is stored, so
  // ok() is asserted before the value is read.
  auto built = has_index_time(db);
  ASSERT_TRUE(built.ok());
  EXPECT_FALSE(*built);
  // The timeout, in milliseconds, belongs to the connection and not to the file, so it has to be
  // read on the handle that open_database returned.
  EXPECT_THAT(query_rows(db, "PRAGMA busy_timeout"), ElementsAre("5000"));
  // Readers keep their snapshot while a writer works; no memory map.
  EXPECT_THAT(query_rows(db, "PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_THAT(query_rows(db, "PRAGMA mmap_size"), ElementsAre("0"));
  // SQLite fixes the page size when the first content is written, so it must be set before the
  // tables are created.
  EXPECT_THAT(query_rows(db, "PRAGMA page_size"), ElementsAre("16384"));
}

TEST(OpenDatabase, MigratesLegacyFileAndForgetsIndexTime) {
  testing::TempHome home;
  // SQLite creates a missing file but not a missing folder, and this setup bypasses open_database.
  std::filesystem::create_directories(db_path(home).parent_path());
  {
    auto legacy = SqliteDb::open(db_path(home), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(legacy.ok());
    ASSERT_TRUE(legacy->exec(R"sql(
      CREATE TABLE documents (id TEXT PRIMARY KEY, file_path TEXT NOT NULL UNIQUE,
        source_type TEXT NOT NULL, title TEXT NOT NULL, created_at TEXT NOT NULL,
        activity_at TEXT NOT NULL DEFAULT '', activity_ts INTEGER NOT NULL DEFAULT 0,
        content_hash TEXT NOT NULL);
      INSERT INTO documents (id, file_path, source_type, title, created_at, activity_at,
        activity_ts, content_hash) VALUES ('id1', 'notes/a.md', 'note', 'A', '2024', 'at', 7, 'h');
      CREATE INDEX idx_docs_file_path ON documents(file_path);
      CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);
      INSERT INTO metadata VALUES ('index_schema_version', '2'), ('last_index_time', '100');
    )sql").ok());
  }
  SqliteDb db = open_ok(db_path(home));
  // The second index on the path is dropped.
  EXPECT_TRUE(query_rows(db, "SELECT name FROM sqlite_master WHERE name = 'idx_docs_file_path'").empty());
  // The row survives with its activity_ts of 7, and the two columns its table lacked read as 0,
  // not NULL.
  EXPECT_THAT(query_rows(db, "SELECT id, file_path, title, activity_ts, file_mtime_ms, file_size "
                           "FROM documents"), ElementsAre("id1|notes/a.md|A|7|0|0"));
  // Only the time is removed. The version stays at 2, so the file still counts as outdated until
  // it is indexed again.
  EXPECT_THAT(query_rows(db, "SELECT key, value FROM metadata"), ElementsAre("index_schema_version|2"));
  // An existing file keeps its pages.
  EXPECT_THAT(query_rows(db, "PRAGMA page_size"), ElementsAre("4096"));
  // SQLite rejects adding a column that exists, so an ok result holding false shows that the
  // statement was not run.
  auto added = ensure_column(db, "file_size", "ALTER TABLE documents ADD COLUMN file_size INTEGER");
  ASSERT_TRUE(added.ok());
  EXPECT_FALSE(*added);
}

TEST(OpenDatabase, MigratesFileWithoutActivityColumns) {
  testing::TempHome home;
  std::filesystem::create_directories(db_path(home).parent_path());
  {
    auto legacy = SqliteDb::open(db_path(home), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(legacy->exec("CREATE TABLE documents (id TEXT PRIMARY KEY, file_path TEXT NOT "
                             "NULL UNIQUE, source_type TEXT NOT NULL, title TEXT NOT NULL, "
                             "created_at TEXT NOT NULL, content_hash TEXT NOT NULL)")
                    .ok());
  }
  // This old file has no metadata table either, so the open must cope with that as well as with
  // the missing columns.
  SqliteDb db = open_ok(db_path(home));
  // ADD COLUMN appends, so upgraded columns follow content_hash in the order they were added.
  EXPECT_THAT(query_rows(db, "SELECT group_concat(name, ',') FROM pragma_table_info('documents')"),
              ElementsAre("id,file_path,source_type,title,created_at,content_hash,activity_at,"
                          "activity_ts,file_mtime_ms,file_size,file_mtime_ns,file_ctime_ns,"
                          "file_inode,file_device,indexed_at_ns,source"));
  EXPECT_THAT(query_rows(db, "SELECT name FROM sqlite_master WHERE name = 'idx_docs_activity'"), ElementsAre("idx_docs_activity"));
}

TEST(OpenDatabase, OtherSchemaVersionsForgetIndexTimeOnEveryOpen) {
  // "3 " differs from the current version by one trailing space, so versions must match as exact
  // text and not as numbers. A null pointer stands for a file with no version row.
  for (const char* version : std::initializer_list<const char*>{"1", "2", "3 ", nullptr}) {
    testing::TempHome home;
    {
      SqliteDb db = open_ok(db_path(home));
      ASSERT_TRUE(db.exec("INSERT INTO metadata VALUES ('last_index_time', '5')").ok());
      if (version) {
        auto stmt = db.prepare("INSERT INTO metadata VALUES ('index_schema_version', ?1)");
        ASSERT_TRUE(stmt->bind(1, version).ok());
        ASSERT_TRUE(stmt->run().ok());
      }
    }
    // The second pass shows that opening does not itself write the current version: if it did, the
    // time put back after the first pass would survive the second open.
    for (int open = 0; open < 2; ++open) {
      SqliteDb db = open_ok(db_path(home));
      EXPECT_FALSE(has_index_time(db).value()) << (version ? version : "(none)");
      ASSERT_TRUE(db.exec("INSERT INTO metadata VALUES ('last_index_time', '5')").ok());
    }
  }
}

TEST(OpenDatabase, CurrentFileKeepsIndexTime) {
  testing::TempHome home;
  {
    SqliteDb db = open_ok(db_path(home));
    ASSERT_TRUE(mark_indexed(db).ok());
  }
  SqliteDb db = open_ok(db_path(home));
  EXPECT_TRUE(has_index_time(db).value());
}

TEST(OpenDatabase, FailsWithOperatingSystemErrorWhenFolderCannotBeMade) {
  testing::TempHome home;
  // A regular file where the parent folder should be makes creating the folder fail with ENOTDIR,
  // whose message is expected below with no path or prefix.
  testing::write_file(home.path() / "blocker", "a file, not a folder");
  auto db = open_database(home.path() / "blocker" / "index.db");
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error(), "Not a directory");
}

// A rebuild killed half-way leaves its build file beside the index; the
// next process to open the index removes it, and leaves alone the one of a
// process still at work.
TEST(OpenDatabase, FirstOpenRemovesTheBuildFilesOfProcessesGone) {
  testing::TempHome home;
  const pid_t gone = ::fork();
  // _exit ends the child without running the exit handlers or flushing the output buffers copied
  // from the test process.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child keeps its process id and could still pass for a running
  // one.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::filesystem::path metadata = db_path(home).parent_path();
  // The process id is part of the file name: id 4321 gives ".index.db.tmp-4321-0".
  const std::filesystem::path dead = metadata / (".index.db.tmp-" + std::to_string(gone) + "-0");
  // The parent is still running and is not the process doing the open, so its file stands for
  // another process's build.
  const std::filesystem::path live = metadata / (".index.db.tmp-" + std::to_string(::getppid()) + "-0");
  testing::write_file(dead, "half a build");
  testing::write_file(live, "a build at work");
  (void)open_ok(db_path(home));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
}

TEST(MarkIndexed, WritesVersionAndCurrentSeconds) {
  testing::TempHome home;
  SqliteDb db = open_ok(db_path(home));
  // Both bounds are cut to whole seconds like the stored value. With a clock at 100.7 the stored
  // time is 100, which an uncut lower bound of 100.7 would reject.
  auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  ASSERT_TRUE(mark_indexed(db).ok());
  auto after = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto rows = query_rows(db, "SELECT key, value FROM metadata ORDER BY key");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "index_schema_version|3");
  auto stored = read_last_index_time(db);
  ASSERT_TRUE(stored.has_value());
  EXPECT_GE(*stored, before);
  EXPECT_LE(*stored, after);
  EXPECT_EQ(rows[1], "last_index_time|" + std::to_string(stored->time_since_epoch().count()));
}

TEST(ReadLastIndexTime, ReadsValuesLeniently) {
  struct Case {
    const char* value;
    int64_t seconds;
  };
  // Text without a usable number gives 0, not an absent value. Twenty nines exceed the unsigned
  // 64-bit range and also give 0, while 18446744073709551615 just fits it and is capped at the
  // signed maximum, 9223372036854775807.
  const Case cases[] = {
      {"1700000000", 1700000000}, {"+42", 42},  {"abc", 0}, {"", 0},
      {"+", 0},                   {"-5", 0},    {"99999999999999999999", 0},
      {"18446744073709551615", std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    SqliteDb db = open_ok(db_path(home));
    auto stmt = db.prepare("INSERT INTO metadata VALUES ('last_index_time', ?1)");
    ASSERT_TRUE(stmt->bind(1, c.value).ok());
    ASSERT_TRUE(stmt->run().ok());
    auto stored = read_last_index_time(db);
    ASSERT_TRUE(stored.has_value()) << c.value;
    EXPECT_EQ(stored->time_since_epoch().count(), c.seconds) << c.value;
    // Presence depends on the row alone, so even a value read as 0 counts as an index time.
    EXPECT_TRUE(has_index_time(db).value());
  }
}

TEST(ReadLastIndexTime, AbsentOrUnreadableValueIsNothing) {
  testing::TempHome home;
  SqliteDb db = open_ok(db_path(home));
  EXPECT_FALSE(read_last_index_time(db).has_value());
  // With the table gone the query itself fails. read_last_index_time returns nothing, just as for
  // a missing row, while has_index_time reports an error, so only the latter tells the two cases
  // apart.
  ASSERT_TRUE(db.exec("DROP TABLE metadata").ok());
  EXPECT_FALSE(read_last_index_time(db).has_value());
  EXPECT_FALSE(has_index_time(db).ok());
}

}  // namespace
}  // namespace penlore
