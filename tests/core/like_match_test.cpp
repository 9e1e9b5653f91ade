#include "storage/like_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/sqlite.h"

namespace penlore {
namespace {

// The matcher must agree with SQLite's own LIKE on every pair.
TEST(LikeMatch, AgreesWithSqliteLike) {
  const std::vector<std::string> patterns = {
      "",        "%",       "%%",      "_",        "a",        "A%",      "%dex%",   "%DEX%",
      "%d_x%",   "i%x",     "%x",      "in%",      "%n%e%",    "%é%",     "%É%",     "_é_",
      "%搜索%",  "%索_%",   "%a%a%a%", "%aa%",     "a_%_b",    "%1%",     "%[%",     "%e%e",
      "%ee",     "%q",      "%z%",     "% %",      "__",       "%_",      "%zephyr%"};
  const std::vector<std::string> texts = {
      "",           "a",        "A",           "index",      "INDEX.md", "an index of things",
      "inx",        "aaa",      "aXb",         "aXYb",       "aa",       "café",
      "CAFÉ",       "xéx",      "搜索引擎",    "1+1",        "[x]",      "eee",
      "zephyrine",  "Zephyr",   "e e",         "ab"};
  auto db = SqliteDb::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.ok());
  auto stmt = db->prepare("SELECT ?2 LIKE ?1");
  ASSERT_TRUE(stmt.ok());
  for (const auto& pattern : patterns) {
    for (const auto& text : texts) {
      ASSERT_TRUE(stmt->reset().ok());
      ASSERT_TRUE(stmt->bind(1, pattern).ok());
      ASSERT_TRUE(stmt->bind(2, text).ok());
      ASSERT_TRUE(stmt->step().value());
      const bool expected = stmt->integer(0).value() == 1;
      EXPECT_EQ(like_match(pattern, text), expected) << "'" << text << "' LIKE '" << pattern << "'";
    }
  }
}

TEST(LikeMatch, SqlFunctionHandlesNullAndLimits) {
  auto db = SqliteDb::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(register_like_match(*db).ok());
  auto stmt = db->prepare("SELECT penlore_like('%b%', 'abc'), penlore_like(NULL, 'x') IS NULL, "
                          "penlore_like('x', NULL) IS NULL");
  ASSERT_TRUE(stmt->step().value());
  for (int column = 0; column < 3; ++column) EXPECT_EQ(stmt->integer(column).value(), 1);

  sqlite3_limit(db->get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 3);
  auto long_pattern = db->prepare("SELECT penlore_like('%abc%', 'abc')");
  auto row = long_pattern->step();
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error(), "LIKE or GLOB pattern too complex");
}

}  // namespace
}  // namespace penlore
