/*
 * Tests the LIKE matcher by comparison: the same pattern and text go to like_match and to SQLite's
 * own LIKE in an in-memory database, and both answers must be equal. Hand-picked pairs cover
 * wildcards, letter case and multi-byte characters, and seeded random texts cover longer input.
 * The later tests use the two other ways in, a prepared LikePattern and the SQL function
 * penlore_like, which must be registered on a connection before a statement that names it is
 * prepared.
 */
#include "storage/index/like_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storage/index/sqlite.h"

namespace penlore {
namespace {

// SQLite's own answer for `text LIKE pattern`, from "SELECT ?2 LIKE ?1".
bool sqlite_like(SqliteStatement& stmt, const std::string& pattern, const std::string& text) {
  // One statement serves all pairs, so it has to be reset first: SQLite refuses to bind values to
  // a statement that has been stepped and not reset.
  EXPECT_TRUE(stmt.reset().ok());
  EXPECT_TRUE(stmt.bind(1, pattern).ok());
  EXPECT_TRUE(stmt.bind(2, text).ok());
  EXPECT_TRUE(stmt.step().value());
  return stmt.integer(0).value() == 1;
}

// The matcher must agree with SQLite's own LIKE on every pair.
TEST(LikeMatch, AgreesWithSqliteLike) {
  // SQLite's LIKE folds case for ASCII letters only by default, so `%é%` matches "café" but not
  // "CAFÉ". `_` takes one character, not one byte, so `_é_` matches "xéx". `%ee` on "eee" needs a
  // second try: the first "ee" does not end the text.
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
      EXPECT_EQ(like_match(pattern, text), sqlite_like(*stmt, pattern, text)) << "'" << text << "' LIKE '" << pattern << "'";
    }
  }
}

// Long texts take the block-wise search: occurrences at every offset of a
// block and across block ends, in both cases, near misses, and multi-byte
// characters around them, checked against SQLite's LIKE.
TEST(LikeMatch, AgreesWithSqliteLikeOnLongTexts) {
  const std::vector<std::string> literals = {"e",  "Q",      "ephyrin", "EPHYRIN", "eN",
                                             "é",  "索引",   "a_b",     "[x]",     "zephyrine",
                                             "1.", "tHe eNd"};
  const std::vector<std::string> fillers = {"ephyri ", "E", "x", "é", "索", " ", "\n", "Ephyrinx"};
  auto db = SqliteDb::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.ok());
  auto stmt = db->prepare("SELECT ?2 LIKE ?1");
  ASSERT_TRUE(stmt.ok());
  // The fixed seed gives the same texts in every run, so a failing pair can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const size_t pieces = rng() % 40;
    for (size_t i = 0; i < pieces; ++i) {
      // About one piece in nine is a literal. Among the fillers are near misses: "ephyri " stops
      // one letter short of "ephyrin", and "Ephyrinx" holds "ephyrin" but not "zephyrine".
      if (rng() % 9 == 0) {
        std::string literal = literals[rng() % literals.size()];
        for (char& c : literal) {
          // The range check leaves the bytes of é and 索引 alone, so the text stays valid UTF-8.
          if (rng() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        text += literal;
      } else {
        text += fillers[rng() % fillers.size()];
      }
    }
    for (const auto& literal : literals) {
      for (const std::string& pattern : {"%" + literal + "%", literal + "%", "%" + literal,
                                        "%" + literal + "%" + literal + "%"}) {
        ASSERT_EQ(like_match(pattern, text), sqlite_like(*stmt, pattern, text)) << "'" << text << "' LIKE '" << pattern << "'";
      }
    }
  }
}

// A prepared pattern answers like a fresh one for every text, and the SQL
// function gives the same answers whether the pattern stays the same over
// the rows (kept prepared) or changes from row to row.
TEST(LikeMatch, PreparedPatternAndSqlFunctionAgreeRowByRow) {
  const std::vector<std::string> texts = {"index", "INDEX.md", "an index", "", "inx", "xindexx"};
  const LikePattern prepared("%dex%");
  for (const auto& text : texts) EXPECT_EQ(prepared.matches(text), like_match("%dex%", text)) << text;

  auto db = SqliteDb::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(register_like_match(*db).ok());
  ASSERT_TRUE(db->exec("CREATE TABLE t (n INTEGER, p TEXT, x TEXT)").ok());
  auto insert = db->prepare("INSERT INTO t VALUES (?1, ?2, ?3)");
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(insert->reset().ok());
    ASSERT_TRUE(insert->bind(1, static_cast<int64_t>(i)).ok());
    // Neighbouring rows get different patterns, "in%" at even numbers and "%DEX" at odd ones, so a
    // pattern kept from the row before would give wrong answers.
    ASSERT_TRUE(insert->bind(2, i % 2 ? "%DEX" : "in%").ok());
    ASSERT_TRUE(insert->bind(3, texts[i]).ok());
    ASSERT_TRUE(insert->run().ok());
  }
  // Columns 0 and 3 belong together, as do 1 and 2. The function takes the pattern first, while
  // the operator has it on the right.
  auto rows = db->prepare("SELECT penlore_like('%dex%', x), penlore_like(p, x), x LIKE p, "
                          "x LIKE '%dex%' FROM t ORDER BY n");
  for (;;) {
    auto row = rows->step();
    ASSERT_TRUE(row.ok());
    if (!*row) break;
    EXPECT_EQ(rows->integer(0).value(), rows->integer(3).value());
    EXPECT_EQ(rows->integer(1).value(), rows->integer(2).value());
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

  // The limit holds for this connection and counts bytes. '%abc%' has five, more than the three
  // allowed, so the step must fail with the same message as SQLite's own LIKE.
  sqlite3_limit(db->get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 3);
  auto long_pattern = db->prepare("SELECT penlore_like('%abc%', 'abc')");
  auto row = long_pattern->step();
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error(), "LIKE or GLOB pattern too complex");
}

}  // namespace
}  // namespace penlore
