// Test helpers for the search index: a small data directory of Markdown
// files, and reading rows back from the database.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/index/reindex.h"
#include "storage/index/sqlite.h"
#include "storage/index/trigram_index.h"
#include "temp_home.h"

namespace penlore::testing {

// Every row of `sql` with its columns joined by '|' (NULL as "NULL").
inline std::vector<std::string> query_rows(SqliteDb& db, const std::string& sql) {
  std::vector<std::string> rows;
  auto stmt = db.prepare(sql);
  if (!stmt.ok()) return {"ERROR: " + stmt.error()};
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) return {"ERROR: " + row.error()};
    if (!*row) break;
    std::string line;
    for (int c = 0; c < sqlite3_column_count(stmt->get()); ++c) {
      if (c) line += '|';
      const unsigned char* text = sqlite3_column_text(stmt->get(), c);
      line += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(line);
  }
  return rows;
}

// Where the trigram table kept by the index writes differs from one built
// afresh from the stored titles and texts: the rowids it holds, and each
// trigram with its number of rows. Empty when the two agree.
inline std::vector<std::string> trigram_mismatches(SqliteDb& db) {
  const std::string make_tables =
      "DROP TABLE IF EXISTS temp.fresh_trigrams;"
      "DROP TABLE IF EXISTS temp.kept_vocab; DROP TABLE IF EXISTS temp.fresh_vocab;" +
      trigram_table_sql("temp.fresh_trigrams") +
      ";"
      "INSERT INTO temp.fresh_trigrams (rowid, title, content)"
      " SELECT id, c1, c2 FROM search_index_content;"
      "CREATE VIRTUAL TABLE temp.kept_vocab USING fts5vocab(main, search_trigrams, row);"
      "CREATE VIRTUAL TABLE temp.fresh_vocab USING fts5vocab(temp, fresh_trigrams, row);";
  Status made = db.exec(make_tables.c_str());
  if (!made.ok()) return {"ERROR: " + made.error()};
  std::vector<std::string> out;
  for (const char* sql : {"SELECT 'kept row ' || id FROM search_trigrams_docsize EXCEPT "
                          "SELECT 'kept row ' || id FROM search_index_content",
                          "SELECT 'missing row ' || id FROM search_index_content EXCEPT "
                          "SELECT 'missing row ' || id FROM search_trigrams_docsize",
                          "SELECT 'kept ' || term || ' ' || doc FROM temp.kept_vocab EXCEPT "
                          "SELECT 'kept ' || term || ' ' || doc FROM temp.fresh_vocab",
                          "SELECT 'fresh ' || term || ' ' || doc FROM temp.fresh_vocab EXCEPT "
                          "SELECT 'fresh ' || term || ' ' || doc FROM temp.kept_vocab"}) {
    for (auto& row : query_rows(db, sql)) out.push_back(std::move(row));
  }
  return out;
}

// Sets a file's modification time to whole seconds since the epoch.
inline void set_mtime(const std::filesystem::path& path, int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The fixture data directory: five indexed files and decoys that no full
// reindex may take (wrong case of the extension, a folder named like a
// file, a file outside the indexed folders, a name that is only ".md").
inline const std::vector<std::pair<std::string, std::string>>& fixture_files() {
  static const std::vector<std::pair<std::string, std::string>> files = {
      {"notes/manual/a.md",
       "---\ntitle: Alpha\ncreated: 2024-05-01T10:00:00+00:00\nupdated: 2024-05-03T10:00:00+00:00\n"
       "---\n\n# Alpha\n\nThe quick brown fox jumps over the lazy dog.\n"},
      {"notes/manual/b.md", "# Beta\n\nA note about indexing and searching.\n"},
      {"conversations/2024-05-02-chat.md",
       "---\ndate: 2024-05-02 09:30\n---\n\n# Chat about foxes\n\nuser: where do foxes live?\n"},
      {"clips/clip-1.md", "copied text with a needle inside\n"},
      {"plans/plan.md", "# # Weekly plan\n\n- write the index\n"},
      {"notes/manual/a.MD", "# Decoy upper case\n"},
      {"notes/manual/x.md/inner.txt", "not markdown\n"},
      {"notes/other/o.md", "# Other\n"},
      {"notes/manual/.md", "# Only an extension\n"},
  };
  return files;
}

inline constexpr int kFixtureIndexedCount = 5;

inline void write_fixture(const std::filesystem::path& root) {
  int64_t mtime = 1714000000;
  for (const auto& [rel, text] : fixture_files()) {
    write_file(root / rel, text);
    set_mtime(root / rel, mtime++);
  }
}

// Makes every write of the row of a file named `name` fail with `message`,
// as a full disk would: a trigger kept in the index file, so that every
// connection and every full reindex that reaches the file fails there.
inline void refuse_row_of(SqliteDb& db, std::string_view name, std::string_view message) {
  const std::string sql = "CREATE TRIGGER refuse_row BEFORE INSERT ON documents WHEN NEW.file_path GLOB '*/" +
                          std::string(name) + "' BEGIN SELECT RAISE(ABORT, '" + std::string(message) +
                          "'); END;";
  ASSERT_TRUE(db.exec(sql.c_str()).ok());
}

}  // namespace penlore::testing
