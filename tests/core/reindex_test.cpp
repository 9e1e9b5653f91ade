#include "storage/index/reindex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "file_modes_honoured.h"
#include "flock_probe.h"
#include "index_fixture.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/index_writes.h"
#include "storage/index/trigram_backlog.h"
#include "temp_home.h"
#include "utils/datetime.h"
#include "utils/folder_snapshot.h"
#include "utils/sha256.h"

namespace penlore {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using testing::query_rows;
using ::testing::UnorderedElementsAre;

class IndexingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = home_.data_dir();
    testing::write_fixture(root_);
    auto db = open_index(root_);
    ASSERT_TRUE(db.ok()) << db.error();
    db_ = std::move(db).value();
  }

  uint32_t reindex() {
    auto count = reindex_all(db_, root_);
    EXPECT_TRUE(count.ok()) << count.error();
    return count.value_or(0);
  }
  std::vector<std::string> paths() {
    return query_rows(db_, "SELECT file_path FROM documents ORDER BY file_path");
  }
  // rowid of each document's two rows, to see which were rewritten.
  std::vector<std::string> rowids() {
    return query_rows(db_,
                      "SELECT d.file_path, d.rowid, s.rowid FROM documents d JOIN search_index s "
                      "ON s.doc_id = d.id ORDER BY d.file_path");
  }

  // The row after which trigram rows are left for later, if any.
  std::vector<std::string> pending_after() {
    return query_rows(db_, "SELECT value FROM metadata WHERE key = 'trigrams_pending_after'");
  }

  testing::TempHome home_;
  std::filesystem::path root_;
  SqliteDb db_;
};

// Trigram rows left for later stay so while it stands, for a test to look.
struct TrigramRowsHeld {
  TrigramRowsHeld() { hold_trigram_completion(true); }
  ~TrigramRowsHeld() { hold_trigram_completion(false); }
};

const std::vector<std::string> kFixturePaths = {
    "clips/clip-1.md", "conversations/2024-05-02-chat.md", "notes/manual/a.md", "notes/manual/b.md",
    "plans/plan.md"};

TEST_F(IndexingTest, ReindexAllIndexesExactlyTheMarkdownFilesOfTheIndexedFolders) {
  EXPECT_EQ(reindex(), static_cast<uint32_t>(testing::kFixtureIndexedCount));
  EXPECT_EQ(paths(), kFixturePaths);
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_index"), ElementsAre("5"));
  EXPECT_TRUE(has_index_time(db_).value());

  EXPECT_THAT(query_rows(db_,
                         "SELECT id, source_type, title, created_at, file_size, content_hash "
                         "FROM documents WHERE file_path = 'plans/plan.md'"),
              ElementsAre(sha256_hex("plans/plan.md") + "|plan|Weekly plan|plan|" +
                          std::to_string(testing::fixture_files()[4].second.size()) + "|" +
                          sha256_hex(testing::fixture_files()[4].second)));
  EXPECT_EQ(
      query_rows(db_, "SELECT source_type, title, created_at FROM documents ORDER BY file_path"),
      (std::vector<std::string>{
          "clip|clip-1|clip-1", "conversation|Chat about foxes|2024-05-02 09:30",
          "note|Alpha|2024-05-01T10:00:00+00:00", "note|Beta|b", "plan|Weekly plan|plan"}));

  // Activity: the front-matter time where there is one, else the file's mtime.
  const auto a_ts = query_rows(db_,
                               "SELECT activity_ts, file_mtime_ms FROM documents "
                               "WHERE file_path = 'notes/manual/a.md'");
  EXPECT_THAT(a_ts, ElementsAre("1714730400000|1714000000000"));
  const auto b = query_rows(db_,
                            "SELECT activity_at, activity_ts, file_mtime_ms FROM documents "
                            "WHERE file_path = 'notes/manual/b.md'");
  EXPECT_THAT(b, ElementsAre(timestamp_text(TimePoint(std::chrono::seconds(1714000001))) +
                             "|1714000001000|1714000001000"));
  // The full-text row carries the title and the whole text.
  EXPECT_THAT(query_rows(db_, "SELECT title, content FROM search_index WHERE doc_id = '" +
                                  sha256_hex("notes/manual/b.md") + "'"),
              ElementsAre("Beta|" + testing::fixture_files()[1].second));
}

TEST_F(IndexingTest, SecondReindexWritesNothingAndTouchRewritesOneRow) {
  reindex();
  const auto first = rowids();
  EXPECT_EQ(reindex(), 5u);
  EXPECT_EQ(rowids(), first);

  testing::set_mtime(root_ / "notes/manual/b.md", 1715000000);
  EXPECT_EQ(reindex(), 5u);
  const auto second = rowids();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    if (second[i].rfind("notes/manual/b.md|", 0) == 0) {
      EXPECT_NE(second[i], first[i]);
    } else {
      EXPECT_EQ(second[i], first[i]);
    }
  }
  EXPECT_THAT(query_rows(db_,
                         "SELECT file_mtime_ms FROM documents WHERE file_path = "
                         "'notes/manual/b.md'"),
              ElementsAre("1715000000000"));
}

TEST_F(IndexingTest, DeletedFileLosesItsRows) {
  reindex();
  std::filesystem::remove(root_ / "clips/clip-1.md");
  EXPECT_EQ(reindex(), 4u);
  EXPECT_THAT(paths(), ::testing::Not(::testing::Contains("clips/clip-1.md")));
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_index"), ElementsAre("4"));
}

// A file that cannot be read (mode 000) keeps the row it had, and every other
// file is indexed and refreshed all the same, by the full reindex and by
// the folder's refresh alike; once readable again it is read.
TEST_F(IndexingTest, UnreadableFileKeepsItsRowAndStopsNothing) {
  testing::honour_file_modes();
  reindex();
  const std::filesystem::path locked = root_ / "notes/manual/a.md";
  ::chmod(locked.c_str(), 0);
  testing::write_file(root_ / "notes/manual/c.md", "# Gamma\n");
  testing::write_file(root_ / "notes/manual/locked-new.md", "# Never read\n");
  ::chmod((root_ / "notes/manual/locked-new.md").c_str(), 0);
  testing::write_file(root_ / "plans/plan.md", "# Plan changed\n");
  reindex();
  EXPECT_THAT(paths(), ::testing::IsSupersetOf({"notes/manual/a.md", "notes/manual/c.md"}));
  EXPECT_THAT(paths(), ::testing::Not(::testing::Contains("notes/manual/locked-new.md")));
  EXPECT_THAT(query_rows(db_, "SELECT title FROM documents WHERE file_path = 'plans/plan.md'"),
              ElementsAre("Plan changed"));

  testing::write_file(root_ / "notes/manual/d.md", "# Delta\n");
  ASSERT_TRUE(refresh_folder(db_, root_, "notes").ok());
  EXPECT_THAT(paths(), ::testing::IsSupersetOf({"notes/manual/a.md", "notes/manual/d.md"}));

  ::chmod(locked.c_str(), 0644);
  testing::write_file(locked, "# Alpha again\n");
  ASSERT_TRUE(refresh_folder(db_, root_, "notes").ok());
  EXPECT_THAT(query_rows(db_, "SELECT title FROM documents WHERE file_path = 'notes/manual/a.md'"),
              ElementsAre("Alpha again"));
}

// Each row written or removed is noted by path, in order, for a reader that
// holds rows read earlier; a first index notes every row at once, and a
// reader that missed notes no longer kept, or too many, reads every row.
TEST_F(IndexingTest, ChangeNotesNameTheRowsWrittenSinceAReader) {
  reindex();
  auto first = document_changes_since(db_, 0, 100);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->every);
  const int64_t seq = first->last_seq;
  auto none = document_changes_since(db_, seq, 100);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->every);
  EXPECT_TRUE(none->paths.empty());
  EXPECT_EQ(none->last_seq, seq);

  testing::write_file(root_ / "notes/manual/b.md", "# Beta again\n");
  std::filesystem::remove(root_ / "clips/clip-1.md");
  testing::set_mtime(root_ / "plans/plan.md", 1715000000);
  EXPECT_EQ(reindex(), 4u);
  ASSERT_TRUE(remove_document(db_, "notes/manual/a.md").ok());
  auto some = document_changes_since(db_, seq, 100);
  ASSERT_TRUE(some.ok());
  EXPECT_FALSE(some->every);
  EXPECT_THAT(some->paths, UnorderedElementsAre("notes/manual/b.md", "plans/plan.md",
                                                "clips/clip-1.md", "notes/manual/a.md"));
  EXPECT_TRUE(document_changes_since(db_, seq, 3)->every);

  // Only the last few thousand notes are kept.
  ASSERT_TRUE(db_.exec("BEGIN").ok());
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(note_document_changed(db_, "notes/manual/b.md").ok());
  ASSERT_TRUE(db_.exec("COMMIT").ok());
  auto missed = document_changes_since(db_, seq, 100000);
  ASSERT_TRUE(missed.ok());
  EXPECT_TRUE(missed->every);
  auto recent = document_changes_since(db_, missed->last_seq - 10, 100);
  ASSERT_TRUE(recent.ok());
  EXPECT_FALSE(recent->every);
  EXPECT_EQ(recent->paths.size(), 10u);
}

// A stored row that a write replaces (same id, or same path under another id)
// is gone by the time vanished rows are looked for: it must not take the new
// row with it.
TEST_F(IndexingTest, RowsReplacedByTheReindexAreNotRemovedAsVanished) {
  const char* const edits[] = {
      "UPDATE documents SET file_path = 'notes/manual/gone.md', content_hash = 'x' "
      "WHERE file_path = 'notes/manual/a.md'",
      "UPDATE documents SET id = 'legacy', content_hash = 'x' "
      "WHERE file_path = 'notes/manual/a.md'",
  };
  for (const char* edit : edits) {
    reindex();
    ASSERT_TRUE(db_.exec(edit).ok()) << edit;
    EXPECT_EQ(reindex(), 5u) << edit;
    EXPECT_EQ(paths(), kFixturePaths) << edit;
    EXPECT_THAT(query_rows(db_, "SELECT id FROM documents WHERE file_path = 'notes/manual/a.md'"),
                ElementsAre(sha256_hex("notes/manual/a.md")))
        << edit;
    EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_index"), ElementsAre("5")) << edit;
  }
}

TEST_F(IndexingTest, FileThatIsNotUtf8IsIndexedByItsNameAlone) {
  // Each way a file reaches the index: the full reindex, a folder's
  // refresh, one file's upkeep.
  const std::function<Status()> ways[] = {
      [&] { return reindex_all(db_, root_).ok() ? ok_status() : make_error("reindex failed"); },
      [&] { return refresh_folder(db_, root_, "clips"); },
      [&] {
        auto indexed = index_file(db_, root_, "clips/bad.md");
        return indexed.ok() && *indexed ? ok_status() : make_error("not indexed");
      },
  };
  for (size_t way = 0; way < std::size(ways); ++way) {
    reindex();
    testing::write_file(root_ / "clips/bad.md", "# Bad\x01\nbad \xff\xfe bytes\0\n"s);
    testing::write_file(root_ / "conversations/new.md", "# New conversation\n");
    auto status = ways[way]();
    ASSERT_TRUE(status.ok()) << way << ": " << status.error();
    EXPECT_THAT(query_rows(db_, "SELECT d.title, s.content FROM documents d JOIN search_index s "
                                "ON s.doc_id = d.id WHERE d.file_path = 'clips/bad.md'"),
                ElementsAre("bad|"))
        << way;
    // The other files are indexed all the same.
    if (way == 0) {
      EXPECT_THAT(paths(), ::testing::Contains("conversations/new.md"));
    }
    EXPECT_FALSE(db_.in_transaction());
    std::filesystem::remove(root_ / "clips/bad.md");
    std::filesystem::remove(root_ / "conversations/new.md");
  }
  EXPECT_TRUE(has_index_time(db_).value());
}

TEST_F(IndexingTest, FailedFullTextInsertLeavesNoHalfWrittenRow) {
  reindex();
  // Texts longer than this limit cannot be bound: the full-text insert of a
  // long document fails after its `documents` row was replaced.
  sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, 1000);
  const auto before = query_rows(db_, "SELECT * FROM documents ORDER BY file_path");
  const auto fts_before =
      query_rows(db_, "SELECT doc_id, content FROM search_index ORDER BY doc_id");

  testing::write_file(root_ / "notes/manual/a.md", "# Grown\n" + std::string(5000, 'x') + "\n");
  testing::write_file(root_ / "notes/manual/long.md", "# Long\n" + std::string(5000, 'y') + "\n");
  auto count = reindex_all(db_, root_);
  ASSERT_FALSE(count.ok());
  EXPECT_EQ(count.error(), "string or blob too big");
  EXPECT_EQ(query_rows(db_, "SELECT * FROM documents ORDER BY file_path"), before);
  EXPECT_EQ(query_rows(db_, "SELECT doc_id, content FROM search_index ORDER BY doc_id"),
            fts_before);

  const std::string long_text(5000, 'y');
  IndexedDocument doc{.file_path = "notes/manual/long.md",
                      .source_type = "note",
                      .title = "Long",
                      .content = long_text,
                      .created_at = "c",
                      .activity_at = "a"};
  auto status = upsert_document(db_, doc);
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(query_rows(db_,
                         "SELECT COUNT(*) FROM documents WHERE file_path = "
                         "'notes/manual/long.md'"),
              ElementsAre("0"));
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(IndexingTest, UpsertSkipsUnchangedRowsWhateverTheTitle) {
  IndexedDocument doc{.file_path = "notes/x.md",
                      .source_type = "note",
                      .title = "One",
                      .content = "text",
                      .created_at = "c",
                      .activity_at = "at",
                      .activity_ts = 5,
                      .file_mtime_ms = 6,
                      .file_size = 7};
  ASSERT_TRUE(upsert_document(db_, doc).ok());
  doc.title = "Two";
  ASSERT_TRUE(upsert_document(db_, doc).ok());
  EXPECT_THAT(query_rows(db_, "SELECT title FROM documents"), ElementsAre("One"));
  doc.file_size = 8;
  ASSERT_TRUE(upsert_document(db_, doc).ok());
  EXPECT_THAT(query_rows(db_, "SELECT title, file_size FROM documents"), ElementsAre("Two|8"));
  EXPECT_THAT(query_rows(db_, "SELECT title FROM search_index"), ElementsAre("Two"));
}

TEST_F(IndexingTest, RefreshFolderReadsChangedFilesAndRemovesVanishedOnes) {
  reindex();
  const auto first = rowids();
  testing::write_file(root_ / "notes/manual/c.md", "# Gamma\n");
  std::filesystem::remove(root_ / "notes/manual/b.md");
  ASSERT_TRUE(refresh_folder(db_, root_, "notes").ok());
  EXPECT_EQ(paths(), (std::vector<std::string>{
                         "clips/clip-1.md", "conversations/2024-05-02-chat.md", "notes/manual/a.md",
                         "notes/manual/c.md", "notes/other/o.md", "plans/plan.md"}));
  // Unchanged files were not rewritten.
  const auto second = rowids();
  EXPECT_EQ(second.front(), first.front());
  EXPECT_EQ(second[2], first[2]);

  // A folder that does not exist removes every row its prefix selects.
  std::filesystem::remove_all(root_ / "clips");
  ASSERT_TRUE(refresh_folder(db_, root_, "/clips/").ok());
  EXPECT_THAT(paths(), ::testing::Not(::testing::Contains("clips/clip-1.md")));
}

TEST_F(IndexingTest, FolderPrefixIsExactWhateverTheFolderName) {
  reindex();
  // "clip_" and "Clips" must not select "clips/...".
  for (const char* folder : {"clip_", "Clips", "clip%"}) {
    ASSERT_TRUE(refresh_folder(db_, root_, folder).ok());
    EXPECT_THAT(paths(), ::testing::Contains("clips/clip-1.md")) << folder;
  }
}

TEST_F(IndexingTest, IndexFileTakesOnlyMarkdownOfKnownFolders) {
  struct Case {
    const char* rel;
    bool indexed;
  };
  const Case cases[] = {
      {"notes/other/o.md", true},  {"notes/manual/a.MD", false},    {"notes/manual/x.md", false},
      {"notes/manual/.md", false}, {"other/z.md", false},           {"notes/missing.md", false},
      {"notes/../../x.md", false}, {"notes/manual/zero.md", false}, {"notes/manual/pipe.md", false},
  };
  // Neither a link to a device nor a pipe is read: either would never end.
  std::filesystem::create_symlink("/dev/zero", root_ / "notes/manual/zero.md");
  ASSERT_EQ(::mkfifo((root_ / "notes/manual/pipe.md").c_str(), 0600), 0);
  for (const auto& c : cases) {
    auto result = index_file(db_, root_, c.rel);
    ASSERT_TRUE(result.ok()) << c.rel << ": " << result.error();
    EXPECT_EQ(*result, c.indexed) << c.rel;
  }
  EXPECT_THAT(paths(), ElementsAre("notes/other/o.md"));
  // Not built yet: single-file upkeep never marks the index built.
  EXPECT_FALSE(has_index_time(db_).value());
  // The next full reindex removes the row of a file outside the indexed folders.
  reindex();
  EXPECT_EQ(paths(), kFixturePaths);
}

TEST_F(IndexingTest, IndexFileStoresTheCallersPathUnchanged) {
  ASSERT_TRUE(index_file(db_, root_, "notes/manual\\a.md").value());
  ASSERT_TRUE(index_file(db_, root_, "notes/manual/a.md").value());
  EXPECT_THAT(query_rows(db_, "SELECT file_path, id FROM documents ORDER BY file_path"),
              ElementsAre("notes/manual/a.md|" + sha256_hex("notes/manual/a.md"),
                          "notes/manual\\a.md|" + sha256_hex("notes/manual\\a.md")));
}

TEST_F(IndexingTest, ExcludedPathsAreNeverIndexed) {
  testing::write_file(root_ / "notes/manual/.git/objects/x.md", "# hidden\n");
  testing::write_file(root_ / "notes/.metadata/y.md", "# hidden\n");
  EXPECT_FALSE(index_file(db_, root_, "notes/manual/.git/objects/x.md").value());
  EXPECT_FALSE(index_file(db_, root_, "notes/.metadata/y.md").value());
  reindex();
  EXPECT_EQ(paths(), kFixturePaths);
  EXPECT_TRUE(is_excluded_path("/h/.penlore/a\\.metadata\\b.md"));
  EXPECT_FALSE(is_excluded_path("/h/.penlore/notes/.gitignore.md"));
}

TEST_F(IndexingTest, SingleFileUpkeepMarksABuiltIndex) {
  reindex();
  ASSERT_TRUE(db_.exec("UPDATE metadata SET value = '1' WHERE key = 'last_index_time'").ok());
  EXPECT_TRUE(index_file(db_, root_, "notes/manual/a.md").value());  // unchanged row
  EXPECT_THAT(query_rows(db_, "SELECT value FROM metadata WHERE key = 'last_index_time'"),
              ::testing::Not(ElementsAre("1")));

  ASSERT_TRUE(db_.exec("UPDATE metadata SET value = '1' WHERE key = 'last_index_time'").ok());
  EXPECT_FALSE(remove_document(db_, "notes/never.md").value());
  EXPECT_THAT(query_rows(db_, "SELECT value FROM metadata WHERE key = 'last_index_time'"),
              ElementsAre("1"));
  EXPECT_TRUE(remove_document(db_, "notes/manual/a.md").value());
  EXPECT_THAT(query_rows(db_, "SELECT value FROM metadata WHERE key = 'last_index_time'"),
              ::testing::Not(ElementsAre("1")));
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_index"), ElementsAre("4"));
}

TEST_F(IndexingTest, RebuildIndexStartsFromANewFileAndDropsStaleJournals) {
  reindex();
  ASSERT_TRUE(db_.exec("INSERT INTO documents (id, file_path, source_type, title, created_at, "
                       "content_hash) VALUES ('x', 'stale', 'note', 't', 'c', 'h')")
                  .ok());
  db_ = SqliteDb();
  const auto journal = index_db_path(root_).string() + "-journal";
  testing::write_file(journal, "garbage");
  auto count = rebuild_index(root_);
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(*count, 5u);
  EXPECT_FALSE(std::filesystem::exists(journal));
  db_ = std::move(open_index(root_)).value();
  EXPECT_EQ(paths(), kFixturePaths);
}

// The files the full reindex opens, through its test hook.
std::vector<std::string> g_opened;
std::mutex g_opened_mutex;

class OpenCountTest : public IndexingTest {
 protected:
  void SetUp() override {
    IndexingTest::SetUp();
    b_ = root_ / "notes/manual/b.md";
    set_reindex_open_hook([](const char* path) {
      std::lock_guard<std::mutex> lock(g_opened_mutex);
      g_opened.emplace_back(path);
    });
    // The fixture's change times fall in a tick of the file system's clock
    // before the first index, not in its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  void TearDown() override {
    set_reindex_open_hook(nullptr);
    g_opened.clear();
  }
  // The data-directory-relative paths opened by one reindex, sorted.
  std::vector<std::string> opened_by_reindex() {
    g_opened.clear();
    EXPECT_EQ(reindex(), 5u);
    std::vector<std::string> rel;
    for (const auto& path : g_opened) rel.push_back(relative_text(root_.native(), path));
    std::sort(rel.begin(), rel.end());
    return rel;
  }
  std::string stored_hash(const std::string& rel) {
    auto rows =
        query_rows(db_, "SELECT content_hash FROM documents WHERE file_path = '" + rel + "'");
    return rows.empty() ? "" : rows[0];
  }

  std::filesystem::path b_;
};

TEST_F(OpenCountTest, UnchangedFilesAreNotOpened) {
  EXPECT_EQ(opened_by_reindex().size(), 5u);
  EXPECT_THAT(opened_by_reindex(), ElementsAre());
  EXPECT_THAT(opened_by_reindex(), ElementsAre());
}

// A run asked to give way (the start-up pass, when a search wants the index)
// stops wherever it is, not after a batch of files: asked from the first
// question on, it reads no file; when only its first question is answered
// no, it reads one file at most. It leaves the index unmarked, and the next
// run reads what it did not.
TEST_F(OpenCountTest, ARunThatGivesWayStopsBeforeTheNextFile) {
  for (const int answered_no : {0, 1}) {
    g_opened.clear();
    std::atomic<int> asked{0};
    auto count = reindex_all(db_, root_, [&] { return asked++ >= answered_no; });
    EXPECT_FALSE(count.ok()) << answered_no;
    EXPECT_LE(g_opened.size(), static_cast<size_t>(answered_no)) << answered_no;
    EXPECT_FALSE(has_index_time(db_).value()) << answered_no;
  }
  EXPECT_EQ(opened_by_reindex().size(), 5u);
}

// Rewrites whose size and modification time are those of the indexed file:
// the change time (which no program sets back) or the inode still differs.
TEST_F(OpenCountTest, RewriteRestoringSizeAndModificationTimeIsRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> rewrite;
  };
  const Case cases[] = {
      {"in place", [&](const std::string& text) { testing::write_file(b_, text); }},
      {"renamed over",
       [&](const std::string& text) {
         testing::write_file(root_ / "notes/manual/b.tmp", text);
         std::filesystem::rename(root_ / "notes/manual/b.tmp", b_);
       }},
  };
  (void)opened_by_reindex();
  std::string text = testing::read_file(b_);
  for (const auto& c : cases) {
    const int64_t mtime = 1714000000 + 1;  // b.md's fixture time
    text[2] = text[2] == 'B' ? 'C' : 'B';  // "# Beta" and "# Ceta": the same size
    c.rewrite(text);
    ASSERT_EQ(testing::run_shell("touch -d @" + std::to_string(mtime) + " '" + b_.string() + "'"),
              0);
    EXPECT_THAT(opened_by_reindex(), ElementsAre("notes/manual/b.md")) << c.name;
    EXPECT_EQ(stored_hash("notes/manual/b.md"), sha256_hex(text)) << c.name;
  }
}

// A row written in the same tick of the file system's clock as the file's
// last change cannot tell a later change in that tick: such a file is read
// again, and its row takes the later moment. Here the row is made to look
// written in that tick, its hash standing for a change the times cannot show.
TEST_F(OpenCountTest, FileChangedInTheTickOfItsIndexWriteIsReadAgain) {
  (void)opened_by_reindex();
  struct Case {
    const char* moment;  // the row's write moment, against the file's change time
    bool read;
  };
  const Case cases[] = {{"file_ctime_ns", true},
                        {"file_ctime_ns - 1", true},
                        {"MAX(file_ctime_ns, file_mtime_ns) + 1", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(db_.exec(("UPDATE documents SET content_hash = 'stale', indexed_at_ns = " +
                          std::string(c.moment) + " WHERE file_path = 'notes/manual/b.md'")
                             .c_str())
                    .ok());
    EXPECT_EQ(opened_by_reindex().size(), c.read ? 1u : 0u) << c.moment;
    EXPECT_EQ(stored_hash("notes/manual/b.md"),
              c.read ? sha256_hex(testing::read_file(b_)) : "stale")
        << c.moment;
    EXPECT_THAT(opened_by_reindex(), ElementsAre()) << c.moment;
  }
}

// A file whose times lie ahead of the clock is never old enough to pass
// over; a change within one tick of its index write is found by a search.
TEST_F(OpenCountTest, FilesWithRecentTimesAreReadOnEverySearch) {
  ASSERT_EQ(testing::run_shell("touch -d '+1 hour' '" + b_.string() + "'"), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_THAT(opened_by_reindex(), ::testing::Contains("notes/manual/b.md"));
  }
  testing::write_file(root_ / "notes/manual/c.md", "# Quick\nfirst words\n");
  ASSERT_TRUE(search_documents(root_, "first", "all", 10).ok());
  testing::write_file(root_ / "notes/manual/c.md", "# Quick\nnewer words\n");
  auto hits = search_documents(root_, "newer", "all", 10);
  ASSERT_TRUE(hits.ok()) << hits.error();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].file_path, "notes/manual/c.md");
}

// An index written before the file metadata was kept gains its columns on
// opening, stays built, and is completed by the next reindex without a
// document being written again.
TEST_F(OpenCountTest, IndexOfThePreviousVersionIsMigratedWithoutRebuild) {
  (void)opened_by_reindex();
  for (const char* column :
       {"file_mtime_ns", "file_ctime_ns", "file_inode", "file_device", "indexed_at_ns"}) {
    ASSERT_TRUE(
        db_.exec(("ALTER TABLE documents DROP COLUMN " + std::string(column)).c_str()).ok());
  }
  const auto before = rowids();
  db_ = SqliteDb();
  db_ = std::move(open_index(root_)).value();
  EXPECT_TRUE(has_index_time(db_).value());
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM documents WHERE file_inode IS NULL"),
              ElementsAre("5"));
  EXPECT_EQ(opened_by_reindex().size(), 5u);
  EXPECT_EQ(rowids(), before);
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM documents WHERE file_inode IS NULL"),
              ElementsAre("0"));
  EXPECT_THAT(opened_by_reindex(), ElementsAre());
  EXPECT_EQ(rowids(), before);
}

TEST_F(OpenCountTest, RebuildReadsEveryFile) {
  (void)opened_by_reindex();
  db_ = SqliteDb();
  g_opened.clear();
  ASSERT_TRUE(rebuild_index(root_).ok());
  EXPECT_EQ(g_opened.size(), 5u);
}

// The refresh from a walk (a sync's) that its rows were found to match
// before: whatever another writer did to a row since (each notes it), the
// next refresh from the same walk compares again, and the file whose row
// was removed or emptied is read and its row is as before.
TEST_F(OpenCountTest, RefreshFromTheSameWalkTakesInEveryRowWrittenSince) {
  const std::string b = "notes/manual/b.md";
  struct Case {
    const char* name;
    std::function<void(SqliteDb&)> write;
  };
  const Case cases[] = {
      {"row removed", [&](SqliteDb& other) { ASSERT_TRUE(remove_document(other, b).value()); }},
      // As an upgrade empties rows: every writer notes what it wrote.
      {"row emptied",
       [&](SqliteDb& other) {
         const std::string emptied =
             "UPDATE documents SET title = 'stale', content_hash = '', file_mtime_ns = NULL "
             "WHERE file_path = '" + b + "'";
         ASSERT_TRUE(other.exec(emptied.c_str()).ok());
         ASSERT_TRUE(note_document_changed(other, b).ok());
       }},
  };
  reindex();
  const std::vector<std::string> rows = query_rows(
      db_, "SELECT file_path, title, content_hash, file_mtime_ns FROM documents ORDER BY 1");
  const FolderSnapshot walk =
      FolderSnapshot::take(root_.native(), [](std::string_view) { return true; });
  auto refreshed = [&] {
    g_opened.clear();
    auto count = reindex_all(db_, root_, walk, {});
    EXPECT_EQ(count.value_or(0), 5u) << (count.ok() ? "" : count.error());
    std::vector<std::string> rel;
    for (const auto& path : g_opened) rel.push_back(relative_text(root_.native(), path));
    return rel;
  };
  for (const Case& c : cases) {
    EXPECT_THAT(refreshed(), ElementsAre()) << c.name;
    EXPECT_THAT(refreshed(), ElementsAre()) << c.name;
    {
      auto other = open_existing_index(root_);
      ASSERT_TRUE(other.ok()) << other.error();
      c.write(*other);
    }
    EXPECT_THAT(refreshed(), ElementsAre(b)) << c.name;
    EXPECT_EQ(query_rows(db_, "SELECT file_path, title, content_hash, file_mtime_ns FROM "
                              "documents ORDER BY 1"),
              rows)
        << c.name;
  }
}

// A file that another writer indexes while a reindex runs came after the
// reindex's walk: the reindex keeps its row.
std::filesystem::path g_late_root;
TEST_F(IndexingTest, ARowAnotherWriterAddsDuringAReindexIsKept) {
  g_late_root = root_;
  set_reindex_open_hook([](const char*) {
    if (g_late_root.empty()) return;
    const auto root = std::exchange(g_late_root, {});
    testing::write_file(root / "notes/manual/late.md", "# Late\n");
    auto other = open_index(root);
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(index_file(*other, root, "notes/manual/late.md").value());
  });
  reindex();
  set_reindex_open_hook(nullptr);
  EXPECT_THAT(query_rows(db_,
                         "SELECT COUNT(*) FROM documents WHERE file_path = "
                         "'notes/manual/late.md'"),
              ElementsAre("1"));
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_index"),
              ElementsAre(std::to_string(kFixturePaths.size() + 1)));
}

// Holds a first index in its second batch, after its first batch is
// committed, until the test lets it go on: the files the index opens before
// the test starts its own work pause there.
struct FirstIndexPause {
  std::mutex mutex;
  std::condition_variable changed;
  size_t opened = 0;
  bool reached = false;
  bool searching = false;
  bool released = false;
};
FirstIndexPause g_pause;

void pause_in_second_batch(const char*) {
  std::unique_lock lock(g_pause.mutex);
  if (++g_pause.opened <= kReindexFilesPerBatch || g_pause.searching) return;
  g_pause.reached = true;
  g_pause.changed.notify_all();
  g_pause.changed.wait(lock, [] { return g_pause.released; });
}

// Readers and other writers never fail while a large first index is
// written: it commits batch by batch, and readers keep their snapshot.
TEST(FirstIndex, SearchAndUpkeepDuringALargeFirstIndexSucceed) {
  testing::TempHome home;
  const std::filesystem::path root = home.data_dir();
  constexpr int kFiles = kReindexFilesPerBatch + 100;
  for (int i = 0; i < kFiles; ++i) {
    testing::write_file(
        root / ("notes/manual/f" + std::to_string(i / 1000)) / ("n" + std::to_string(i) + ".md"),
        "# Note " + std::to_string(i) + "\nword" + std::to_string(i % 7) + "\n");
  }
  auto reader = open_index(root);
  ASSERT_TRUE(reader.ok()) << reader.error();
  set_reindex_open_hook(&pause_in_second_batch);
  std::atomic<bool> done{false};
  Result<uint32_t> first = make_error("not run");
  std::thread indexing([&] {
    auto db = open_index(root);
    first = db.ok() ? reindex_all(*db, root) : Result<uint32_t>(db.err());
    done = true;
  });
  auto release = [&] {
    std::lock_guard lock(g_pause.mutex);
    g_pause.searching = g_pause.released = true;
    g_pause.changed.notify_all();
  };
  {
    // A bound for a failing test only: the index pauses on its own.
    std::unique_lock lock(g_pause.mutex);
    const bool reached = g_pause.changed.wait_for(lock, std::chrono::seconds(120),
                                                  [&] { return g_pause.reached || done; });
    EXPECT_TRUE(reached && !done) << "the first index did not pause in its second batch";
    // The search's own catch-up opens files too: those go on.
    g_pause.searching = true;
  }
  EXPECT_THAT(query_rows(*reader, "SELECT COUNT(*) FROM documents"),
              ElementsAre(std::to_string(kReindexFilesPerBatch)));
  auto hits = search_documents(root, "word3", "all", 5);
  EXPECT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits.value_or({}).size(), 5u);
  testing::write_file(root / "notes/manual/late.md", "# Late\n");
  auto upkeep = index_file(*reader, root, "notes/manual/late.md");
  EXPECT_TRUE(upkeep.ok()) << upkeep.error();
  EXPECT_FALSE(done) << "the first index ended before it was let go on";
  release();
  indexing.join();
  set_reindex_open_hook(nullptr);
  ASSERT_TRUE(first.ok()) << first.error();
  // The trigram rows the first index left for later (a thread of its own may
  // be adding them at the same time).
  ASSERT_TRUE(add_all_pending_trigram_rows(*reader).ok());
  EXPECT_THAT(query_rows(*reader, "SELECT COUNT(*) FROM documents"),
              ElementsAre(std::to_string(kFiles + 1)));
  EXPECT_THAT(query_rows(*reader, "SELECT COUNT(*) FROM search_index"),
              ElementsAre(std::to_string(kFiles + 1)));
  EXPECT_THAT(testing::trigram_mismatches(*reader), ElementsAre());
}

// Every way a document is written or removed keeps the trigram table the
// trigrams of the stored titles and texts, row for row.
TEST_F(IndexingTest, TrigramRowsFollowEveryWriteAndDelete) {
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"first index", [&] { reindex(); }},
      {"rewritten file",
       [&] {
         testing::write_file(root_ / "notes/manual/a.md", "# Alpha again\nnew words\n");
         reindex();
       }},
      {"vanished file",
       [&] {
         std::filesystem::remove(root_ / "clips/clip-1.md");
         reindex();
       }},
      {"single file",
       [&] {
         testing::write_file(root_ / "notes/manual/b.md", "# Beta\nchanged once more\n");
         testing::write_file(root_ / "notes/manual/c.md", "# Gamma\n");
         ASSERT_TRUE(index_file(db_, root_, "notes/manual/b.md").value());
         ASSERT_TRUE(index_file(db_, root_, "notes/manual/c.md").value());
       }},
      {"removed document", [&] { ASSERT_TRUE(remove_document(db_, "notes/manual/c.md").value()); }},
      {"folder refresh",
       [&] {
         testing::write_file(root_ / "plans/plan.md", "# # Weekly plan\n\n- rewrite the index\n");
         testing::write_file(root_ / "plans/more.md", "# More\n");
         ASSERT_TRUE(refresh_folder(db_, root_, "plans").ok());
       }},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_THAT(testing::trigram_mismatches(db_), ElementsAre()) << step.name;
  }
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_trigrams_docsize"), ElementsAre("5"));
}

// A first index leaves its trigram rows for later. Meanwhile searches find
// what they find with the rows in place, and writes on both sides of the
// mark keep the table such that, once every row is added, it equals one
// built afresh.
TEST_F(IndexingTest, TrigramRowsLeftForLaterKeepSearchesExact) {
  const TrigramRowsHeld held;
  auto hits = [&] {
    std::vector<std::string> found;
    for (const char* query : {"eedl", "NDEX", "oxes liv", "the i", "e", "zzzq"}) {
      auto result = search_documents(root_, query, "all", 30);
      EXPECT_TRUE(result.ok()) << result.error();
      std::string line = query;
      for (const auto& hit : result.value_or({})) line += " " + hit.file_path;
      found.push_back(line);
    }
    return found;
  };

  reindex();
  EXPECT_THAT(pending_after(), ElementsAre("0"));
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_trigrams_docsize"), ElementsAre("0"));
  const auto while_pending = hits();
  EXPECT_EQ(while_pending[0], "eedl clips/clip-1.md");
  ASSERT_TRUE(add_all_pending_trigram_rows(db_).ok());
  EXPECT_THAT(pending_after(), ElementsAre());
  EXPECT_EQ(hits(), while_pending);

  // Rows written from now on wait for the pass; rows at or below the mark
  // have their trigram rows and lose them when they are removed.
  ASSERT_TRUE(defer_trigram_rows(db_).ok());
  EXPECT_THAT(pending_after(), ElementsAre("5"));
  testing::write_file(root_ / "notes/manual/a.md", "# Alpha again\nthe index of needles\n");
  testing::write_file(root_ / "plans/plan.md", "# Plan\nfoxes live here\n");
  std::filesystem::remove(root_ / "clips/clip-1.md");
  reindex();
  testing::write_file(root_ / "notes/manual/c.md", "# Gamma\nneedle\n");
  ASSERT_TRUE(index_file(db_, root_, "notes/manual/c.md").value());
  ASSERT_FALSE(add_pending_trigram_rows(db_, 1).value());
  EXPECT_THAT(pending_after(), ElementsAre("6"));
  ASSERT_TRUE(remove_document(db_, "notes/manual/c.md").value());
  testing::write_file(root_ / "notes/manual/a.md", "# Alpha third\nneedles again\n");
  reindex();
  const auto after_writes = hits();
  ASSERT_TRUE(add_all_pending_trigram_rows(db_).ok());
  EXPECT_THAT(pending_after(), ElementsAre());
  EXPECT_EQ(hits(), after_writes);
  EXPECT_THAT(testing::trigram_mismatches(db_), ElementsAre());
}

// A reindex that brings many documents into an index already built (a pull
// of many notes) writes them as a first index does: one change note for
// them all and their trigram rows after them, with substring searches
// exact meanwhile; rows it rewrites lose their old trigram rows. A few
// documents are still noted one by one, with their trigram rows at once.
TEST_F(IndexingTest, ManyDocumentsIntoABuiltIndexAreWrittenAsAFirstIndexIs) {
  const TrigramRowsHeld held;
  auto found = [&](const char* query) {
    std::vector<std::string> paths;
    auto result = search_documents(root_, query, "all", 1000);
    EXPECT_TRUE(result.ok()) << result.error();
    for (const auto& hit : result.value_or({})) paths.push_back(hit.file_path);
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  reindex();
  ASSERT_TRUE(add_all_pending_trigram_rows(db_).ok());
  const int64_t seq = document_changes_since(db_, 0, 100)->last_seq;

  testing::write_file(root_ / "notes/manual/a.md", "# Alpha\nfew needlework\n");
  EXPECT_EQ(reindex(), 5u);
  EXPECT_THAT(pending_after(), ElementsAre());
  auto few = document_changes_since(db_, seq, 100);
  EXPECT_FALSE(few->every);
  EXPECT_THAT(few->paths, ElementsAre("notes/manual/a.md"));

  for (int i = 0; i < 600; ++i) {
    testing::write_file(root_ / "notes/manual/pulled" / ("n" + std::to_string(i) + ".md"),
                        "# Pulled " + std::to_string(i) + "\nhaystack" + std::to_string(i) + "x\n");
  }
  testing::write_file(root_ / "notes/manual/b.md", "# Beta\nhaystack rewritten\n");
  // A row of a path under another id (an older index's): its path written
  // anew leaves no second full-text row.
  ASSERT_TRUE(db_.exec("UPDATE documents SET id = 'legacy', content_hash = 'x' "
                       "WHERE file_path = 'plans/plan.md'")
                  .ok());
  EXPECT_EQ(reindex(), 605u);
  EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_index"), ElementsAre("605"));
  EXPECT_THAT(pending_after(), ::testing::SizeIs(1));
  auto many = document_changes_since(db_, few->last_seq, 100);
  EXPECT_TRUE(many->every);
  const auto while_pending = found("ystack59");
  EXPECT_THAT(while_pending, ElementsAre("notes/manual/pulled/n59.md", "notes/manual/pulled/n590.md",
                                         "notes/manual/pulled/n591.md", "notes/manual/pulled/n592.md",
                                         "notes/manual/pulled/n593.md", "notes/manual/pulled/n594.md",
                                         "notes/manual/pulled/n595.md", "notes/manual/pulled/n596.md",
                                         "notes/manual/pulled/n597.md", "notes/manual/pulled/n598.md",
                                         "notes/manual/pulled/n599.md"));
  ASSERT_TRUE(add_all_pending_trigram_rows(db_).ok());
  EXPECT_THAT(pending_after(), ElementsAre());
  EXPECT_EQ(found("ystack59"), while_pending);
  EXPECT_THAT(found("k rewri"), ElementsAre("notes/manual/b.md"));
  EXPECT_THAT(testing::trigram_mismatches(db_), ElementsAre());
}

// A rebuild deletes the index file while this process's background pass
// over the trigram rows of the previous first index may still be writing
// it: the new file (which may get the old one's inode) stays sound.
TEST(FirstIndex, RebuildWhileTrigramRowsAreAddedKeepsTheNewIndexSound) {
  testing::TempHome home;
  const std::filesystem::path root = home.data_dir();
  // Texts long enough that the pass is still at work when the next rebuild
  // begins.
  std::string words;
  for (int w = 0; w < 400; ++w) words += "word" + std::to_string(w * 7919 % 1000) + " ";
  for (int i = 0; i < 6000; ++i) {
    testing::write_file(
        root / ("notes/manual/f" + std::to_string(i / 1000)) / ("n" + std::to_string(i) + ".md"),
        "# Note " + std::to_string(i) + "\n" + words + "\n");
  }
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(rebuild_index(root).ok());
  auto db = open_index(root);
  ASSERT_TRUE(db.ok()) << db.error();
  ASSERT_TRUE(add_all_pending_trigram_rows(*db).ok());
  EXPECT_THAT(query_rows(*db, "PRAGMA integrity_check"), ElementsAre("ok"));
  EXPECT_THAT(query_rows(*db, "SELECT COUNT(*) FROM search_index"), ElementsAre("6000"));
  EXPECT_THAT(testing::trigram_mismatches(*db), ElementsAre());
}

// An index made before the trigram table, or before its space grams, gets
// it on opening, filled from the stored texts, with its documents left as
// they were.
TEST_F(IndexingTest, IndexWithoutTrigramTableGetsItOnOpening) {
  const char* const earlier_tables[] = {
      "DROP TABLE search_trigrams",
      "DROP TABLE search_trigrams;"
      "CREATE VIRTUAL TABLE search_trigrams USING fts5(title, content, content='',"
      " tokenize='penlore_trigram', detail='none');"
      "INSERT INTO search_trigrams (rowid, title, content)"
      " SELECT id, c1, c2 FROM search_index_content"};
  for (const char* earlier : earlier_tables) {
    reindex();
    ASSERT_TRUE(db_.exec(earlier).ok()) << earlier;
    const auto before = rowids();
    db_ = SqliteDb();
    db_ = std::move(open_index(root_)).value();
    EXPECT_EQ(rowids(), before);
    EXPECT_TRUE(has_index_time(db_).value());
    EXPECT_THAT(testing::trigram_mismatches(db_), ElementsAre()) << earlier;
    EXPECT_THAT(query_rows(db_, "SELECT COUNT(*) FROM search_trigrams_docsize"),
                ElementsAre(std::to_string(kFixturePaths.size())));
    EXPECT_THAT(query_rows(db_, "SELECT key FROM metadata WHERE key = 'trigrams_pending_after'"),
                ElementsAre());
    auto hits = run_search(db_, "eedl", "all", 10);
    ASSERT_TRUE(hits.ok()) << hits.error();
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ((*hits)[0].file_path, "clips/clip-1.md");
  }
}

namespace fs = std::filesystem;

// The first child's side of the test below: it stops in its build at the
// first file it opens, says so on one pipe and goes on once the other
// brings a byte.
int g_built_fd = -1;
int g_go_on_fd = -1;
std::atomic<bool> g_stopped_once{false};
// The files the second child's full reindexes open.
std::atomic<int> g_second_opens{0};

// Waits until the file system's clock has moved past `file`'s last change,
// so that an index write from now on is later than it and finds the file
// unchanged without reading it.
void wait_past_change_of(const fs::path& file, const fs::path& probe) {
  struct stat changed {};
  ASSERT_EQ(::stat(file.c_str(), &changed), 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    testing::write_file(probe, "tick");
    struct stat now {};
    ASSERT_EQ(::stat(probe.c_str(), &now), 0);
    if (now.st_ctim.tv_sec > changed.st_ctim.tv_sec ||
        (now.st_ctim.tv_sec == changed.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec > changed.st_ctim.tv_nsec)) {
      return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), give_up);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Two processes that ask for the first index of one data directory at once
// build it once: the second waits for the first one's file, and reads no
// note itself.
TEST(FirstIndex, TwoProcessesAskingAtOnceBuildItOnce) {
  testing::TempHome home;
  const fs::path data = home.data_dir();
  constexpr int kNotes = 40;
  for (int i = 0; i < kNotes; ++i) {
    testing::write_file(data / "notes/manual" / ("n" + std::to_string(i) + ".md"),
                        "# N\nnumbat\n");
  }
  wait_past_change_of(data / "notes/manual" / ("n" + std::to_string(kNotes - 1) + ".md"),
                      home.path() / "clock-probe");
  auto finds_every_note = [&] {
    auto hits = search_documents(data, "numbat", "all", 1000);
    return hits.ok() && hits->size() == static_cast<size_t>(kNotes);
  };
  int built[2];
  int go_on[2];
  ASSERT_EQ(::pipe(built), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    g_built_fd = built[1];
    g_go_on_fd = go_on[0];
    set_reindex_open_hook([](const char*) {
      if (g_stopped_once.exchange(true)) return;
      char byte = 1;
      if (::write(g_built_fd, &byte, 1) != 1 || ::read(g_go_on_fd, &byte, 1) != 1) ::_exit(3);
    });
    ::_exit(finds_every_note() ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(built[0], &byte, 1), 1);
  const pid_t second = ::fork();
  if (second == 0) {
    set_reindex_open_hook([](const char*) { ++g_second_opens; });
    if (!finds_every_note()) ::_exit(255);
    ::_exit(std::min(g_second_opens.load(), 254));
  }
  int second_status = 0;
  bool second_ended = false;
  (void)testing::someone_waits_for(data / ".metadata" / "index-build.lock", [&] {
    second_ended = ::waitpid(second, &second_status, WNOHANG) == second;
    return second_ended;
  });
  ASSERT_EQ(::write(go_on[1], &byte, 1), 1);
  int first_status = 0;
  ASSERT_EQ(::waitpid(first, &first_status, 0), first);
  if (!second_ended) {
    ASSERT_EQ(::waitpid(second, &second_status, 0), second);
  }
  for (int fd : {built[0], built[1], go_on[0], go_on[1]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0);
  ASSERT_TRUE(WIFEXITED(second_status));
  EXPECT_EQ(WEXITSTATUS(second_status), 0) << "notes the second process read";
}

}  // namespace
}  // namespace penlore
