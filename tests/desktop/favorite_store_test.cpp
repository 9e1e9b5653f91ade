/*
 * Checks how favorites are named, written as JSON and kept in a data directory. A record can sit
 * in an item file of its own, named by a digest of its id, or in one of two list files, the legacy
 * list and the index. Loading merges the three places and removal clears the id from each of them.
 * The path tests come first because ids, and through them item file names, are built from
 * normalized paths. The store tests write list files by hand and then call the store on them.
 */
#include "commands/favorites/favorite_store.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <string>

#include "expect_error.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::expect_error;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// Sets just the two members that parsing requires, the id and the source type; the optional ones
// stay absent.
FavoriteRecord record(const std::string& id, const std::string& type = "note") {
  FavoriteRecord r;
  r.target_id = id;
  r.source_type = type;
  return r;
}

// Keeps the order of the records, so a comparison with the result checks the order as well as the
// content.
std::vector<std::string> ids_of(const std::vector<FavoriteRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.target_id);
  return ids;
}

// Leading slashes are dropped, so "/notes/a.md" passes, but a leading backslash is refused
// although inner ones turn into slashes. "/\\notes" shows the order: the slash goes first, and
// what remains starts with a backslash. Unlike an inner ".", a leading "./" is refused, and so is
// blank input.
TEST(FavoritePathsTest, RelativePathsNormaliseOrFail) {
  const std::pair<std::string, std::string> valid[] = {
      {" notes\\manual\\a.md ", "notes/manual/a.md"},
      {"/notes/a.md", "notes/a.md"},
      {"///notes//a.md/", "notes/a.md"},
      {"notes/./a.md", "notes/a.md"},
      {"\u3000notes/a.md\u00a0", "notes/a.md"},
      {"notes/.hidden", "notes/.hidden"},
      {"notes/a:b.md", "notes/a:b.md"},
  };
  for (const auto& [given, normalized] : valid) {
    auto result = normalize_sync_rel_path(given);
    ASSERT_TRUE(result) << given;
    EXPECT_EQ(*result, normalized) << given;
  }
  for (const char* invalid :
       {"", "   ", "/", "./notes/a.md", ".", "notes/../a.md", "..", "notes/..", "C:notes/a.md",
        "C:/x/a.md", "\\notes\\a.md", "/\\notes"}) {
    expect_error(normalize_sync_rel_path(invalid), "Invalid path");
  }
}

TEST(FavoritePathsTest, AbsolutePathsAreCanonicalWhileTheyExist) {
  TempHome home;
  const fs::path real = home.path() / "docs" / "a.md";
  write_file(real, "x");
  fs::create_directory_symlink(home.path() / "docs", home.path() / "link");
  const std::string through_link = (home.path() / "link" / "./a.md").string();
  auto canonical = normalize_external_path(" " + through_link + " ");
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical, fs::canonical(real).string());
  fs::remove(real);
  // With the file gone there is nothing to resolve, so the trimmed text comes back as given, with
  // the link and the "./" still in it. The same input can thus give two results, depending on
  // whether the file exists.
  EXPECT_EQ(*normalize_external_path(" " + through_link + " "), through_link);
  // Only absolute paths are accepted. "~" is not expanded and counts as a relative name.
  for (const char* invalid : {"", "  ", "a.md", "notes/a.md", "~/a.md"}) {
    expect_error(normalize_external_path(invalid), "Invalid path");
  }
}

TEST(FavoritePathsTest, TargetIdsPreferTheRelativePath) {
  EXPECT_EQ(*favorite_target_id("notes/x.md", "x.md"), "sync:notes/x.md");
  EXPECT_EQ(*favorite_target_id(std::nullopt, "/nowhere/x.md"), "file:/nowhere/x.md");
  // An empty relative path is still a given one. It is refused and does not fall back to the
  // absolute path beside it.
  expect_error(favorite_target_id("", "/nowhere/x.md"), "Invalid path");
  expect_error(favorite_target_id(std::nullopt, std::nullopt), "Favorite target is missing");
}

// The digest covers the "sync:" prefix too and gives 64 hex digits, so slashes in an id can't
// reach the file name. A different digest would leave the item files already on disk under names
// that are no longer looked up.
TEST(FavoritePathsTest, TheItemFileIsNamedByTheDigestOfTheWholeId) {
  EXPECT_EQ(favorite_item_path("/d", "sync:notes/a.md"),
            fs::path("/d/favorites/items/"
                     "ababf956fd7564b3348eb01a13fbf037f0be322216c24fb3ce670484e4614827.json"));
  EXPECT_EQ(legacy_favorites_path("/d"), fs::path("/d/.metadata/favorites.json"));
  EXPECT_EQ(favorites_index_path("/d"), fs::path("/d/favorites/index.json"));
}

// Where the stem is blank or there is no real name, the whole path is the title: "notes/ .md" has
// the stem " ", and "a/.." and "/" name no file. A usable stem is not trimmed, so " x " keeps its
// spaces. A trailing slash is ignored, which makes "a/b/" give "b".
TEST(FavoriteTitleTest, DefaultTitleIsTheStem) {
  const std::pair<std::string, std::string> cases[] = {
      {"notes/manual/My Note.md", "My Note"},
      {"archive.tar.gz", "archive.tar"},
      {".env", ".env"},
      {"notes/ .md", "notes/ .md"},
      {"a/b/", "b"},
      {"a/..", "a/.."},
      {"/", "/"},
      {"", ""},
      {"notes/ x .md", " x "},
      {"/x/a.", "a"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(default_favorite_title(path), title) << path;
}

TEST(FavoriteRecordTest, WrittenTextIsPrettyWithoutAFinalLineEnd) {
  FavoriteRecord r = record("sync:notes/a.md");
  r.rel_path = "notes/a.md";
  // Absent members are left out instead of being written as null. The second text below shows that
  // the order is fixed and doesn't follow the order of assignment.
  EXPECT_EQ(favorite_record_text(r),
            "{\n  \"target_id\": \"sync:notes/a.md\",\n  \"rel_path\": \"notes/a.md\",\n"
            "  \"source_type\": \"note\"\n}");
  r.absolute_path = "/x/\"q\".md";
  r.title = "T";
  r.favorited_at = "2024";
  EXPECT_EQ(favorite_record_text(r),
            "{\n  \"target_id\": \"sync:notes/a.md\",\n  \"rel_path\": \"notes/a.md\",\n"
            "  \"absolute_path\": \"/x/\\\"q\\\".md\",\n  \"title\": \"T\",\n  \"source_type\": "
            "\"note\",\n"
            "  \"favorited_at\": \"2024\"\n}");
}

TEST(FavoriteRecordTest, ReadingAcceptsObjectsAndSixValueArrays) {
  // Unknown members are skipped whatever their shape, a null title reads as absent, and the
  // members may come in any order.
  auto object = parse_favorite_record(
      R"({"source_type":"clip","extra":[1,{"a":1}],"title":null,"target_id":"sync:c.md","rel_path":"c.md"})");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->target_id, "sync:c.md");
  EXPECT_EQ(object->rel_path, "c.md");
  EXPECT_FALSE(object->title);
  // The array form goes by position: target id, relative path, absolute path, title, source type,
  // time. It needs exactly six values, so absent ones are null; five or seven are refused below.
  auto array = parse_favorite_record(R"(["file:/a", null, "/a", "A", "external", "2023-01-01"])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->absolute_path, "/a");
  EXPECT_EQ(array->favorited_at, "2023-01-01");
  // A repeated key is refused even inside an unknown member that is otherwise ignored. The source
  // type is required, and text after the value is an error.
  for (const char* bad : {
           R"({"target_id":"a","source_type":"x","target_id":"b"})",
           R"({"target_id":"a","source_type":"x","extra":{"k":1,"k":2}})",
           R"({"target_id":"a"})",
           R"({"target_id":"a","source_type":"x","title":5})",
           R"(["a", null, null, null, "x"])",
           R"(["a", null, null, null, "x", null, null])",
           R"({"target_id":"a","source_type":"x"} {})",
           "not json",
       }) {
    EXPECT_FALSE(parse_favorite_record(bad)) << bad;
  }
}

// Members are initialized in the order they are declared: `dir` needs `home`, and `items` needs
// `dir`, so they can't be reordered.
class FavoriteStoreTest : public ::testing::Test {
 protected:
  TempHome home;
  fs::path dir = home.data_dir();
  fs::path items = dir / "favorites/items";
};

TEST_F(FavoriteStoreTest, MissingFilesLoadNothingAndBrokenListsFailEveryLoad) {
  auto empty = load_favorites(dir);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  write_file(favorites_index_path(dir), " \n");
  EXPECT_TRUE(load_favorites(dir)->empty());
  // A broken list makes the whole load fail, with its path in front of the error, whereas a broken
  // item file is only skipped. "[1]" shows that a single bad entry is enough.
  for (const char* text : {"{}", "[1]"}) {
    write_file(favorites_index_path(dir), text);
    auto failed = load_favorites(dir);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with(favorites_index_path(dir).string() + ": "))
        << failed.error();
  }
}

TEST_F(FavoriteStoreTest, ItemFilesWinAndBadOnesAreSkippedWithOneWarningEach) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // This replaces the default logger of the whole process, so the warnings of the store land in
  // the sink, which keeps the last 16 messages.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  // The same id goes into the legacy list, the index and an item file, each with its own source
  // type. The type that survives loading tells which place won.
  FavoriteRecord legacy = record("sync:a.md", "legacy");
  FavoriteRecord indexed = record("sync:a.md", "indexed");
  write_file(legacy_favorites_path(dir), "[" + favorite_record_text(legacy) + "," +
                                             favorite_record_text(record("sync:z.md")) + "]");
  write_file(favorites_index_path(dir), "[" + favorite_record_text(indexed) + "]");
  ASSERT_TRUE(write_favorite_record(dir, record("sync:a.md", "item")));
  ASSERT_TRUE(write_favorite_record(dir, record("file:/b")));
  // Only the exact extension ".json" is read. This file and "noext" are passed over without a
  // warning, so neither their ids nor a message may appear below.
  write_file(items / "x.JSON", favorite_record_text(record("sync:upper.md")));
  write_file(items / "noext", favorite_record_text(record("sync:noext.md")));
  write_file(items / "bad.json", "not json");
  // A folder with a matching name gives a warning and is not searched, so the valid record inside
  // it must not be loaded.
  fs::create_directories(items / "old.json" / "inner");
  write_file(items / "old.json" / "inner" / "c.json", favorite_record_text(record("sync:c.md")));

  auto loaded = load_favorites(dir);
  ASSERT_TRUE(loaded) << loaded.error();
  // The ids come out in text order, "file:" before "sync:", and sync:z.md shows that the legacy
  // list still adds what no other place has.
  EXPECT_EQ(ids_of(*loaded), (std::vector<std::string>{"file:/b", "sync:a.md", "sync:z.md"}));
  EXPECT_EQ((*loaded)[1].source_type, "item");
  const auto warnings = sink->last_formatted();
  ASSERT_EQ(warnings.size(), 2u);
  for (const auto& warning : warnings)
    EXPECT_NE(warning.find("favorite record skipped: " + items.string()), std::string::npos);
}

TEST_F(FavoriteStoreTest, PruningRewritesRemovesOrLeavesTheListAlone) {
  const fs::path list = favorites_index_path(dir);
  // sync:a.md is in the list twice, and one call must remove both. The rewritten list uses the
  // indented form, whatever layout it had before.
  write_file(list, "[" + favorite_record_text(record("sync:a.md")) + ",\n" +
                       favorite_record_text(record("sync:b.md")) + "," +
                       favorite_record_text(record("sync:a.md")) + "]");
  ASSERT_TRUE(prune_legacy_favorites(dir, "sync:a.md", list));
  EXPECT_EQ(read_file(list),
            "[\n  {\n    \"target_id\": \"sync:b.md\",\n    \"source_type\": \"note\"\n  }\n]");
  // The added space makes the text differ from what a rewrite would produce, so the check after
  // the next call proves that a prune without a match leaves the bytes alone.
  const std::string before = read_file(list) + " ";
  write_file(list, before);
  ASSERT_TRUE(prune_legacy_favorites(dir, "sync:zzz.md", list));
  EXPECT_EQ(read_file(list), before);
  // This takes out the last record, and the list file is then deleted instead of being left as an
  // empty array. A missing list counts as success, so the call can be repeated.
  ASSERT_TRUE(prune_legacy_favorites(dir, "sync:b.md", list));
  EXPECT_FALSE(fs::exists(list));
  EXPECT_TRUE(prune_legacy_favorites(dir, "sync:b.md", list));
}

// All three places must be cleared: a record left in either list would bring the favorite back at
// the next load. The legacy list held nothing else and disappears, while the index keeps
// sync:b.md.
TEST_F(FavoriteStoreTest, RemovalDeletesTheItemAndPrunesBothLists) {
  write_file(legacy_favorites_path(dir), "[" + favorite_record_text(record("sync:a.md")) + "]");
  write_file(favorites_index_path(dir), "[" + favorite_record_text(record("sync:a.md")) + "," +
                                            favorite_record_text(record("sync:b.md")) + "]");
  ASSERT_TRUE(write_favorite_record(dir, record("sync:a.md")));
  ASSERT_TRUE(remove_favorite_record(dir, "sync:a.md"));
  EXPECT_FALSE(fs::exists(favorite_item_path(dir, "sync:a.md")));
  EXPECT_FALSE(fs::exists(legacy_favorites_path(dir)));
  EXPECT_EQ(ids_of(*load_favorites(dir)), std::vector<std::string>{"sync:b.md"});
}

TEST_F(FavoriteStoreTest, LinkedFoldersLeadingOutsideAreRefusedWithNothingWrittenThere) {
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside);
  fs::create_directories(dir / "favorites");
  // `favorites` is a real folder and only `items` leads out of the data directory, so looking at
  // the parent alone would not notice it.
  fs::create_directory_symlink(outside, items);
  expect_error(write_favorite_record(dir, record("sync:a.md")), "Invalid favorite item path");
  EXPECT_TRUE(fs::is_empty(outside));

  // An item file there is not deleted either, nor is a list file behind a link.
  write_file(outside / favorite_item_path(dir, "sync:a.md").filename(), "{}");
  expect_error(remove_favorite_record(dir, "sync:a.md"), "Invalid favorite item path");
  EXPECT_TRUE(fs::exists(outside / favorite_item_path(dir, "sync:a.md").filename()));
  // fs::remove takes away the link itself and leaves the folder it points to. The list file
  // becomes the link next.
  fs::remove(items);
  const std::string list_text = "[" + favorite_record_text(record("sync:a.md")) + "," +
                                favorite_record_text(record("sync:b.md")) + "]";
  write_file(outside / "index.json", list_text);
  fs::create_symlink(outside / "index.json", favorites_index_path(dir));
  // The id is in the list, so a prune that followed the link would have to rewrite the outside
  // file. The refusal must come before anything is written.
  EXPECT_FALSE(prune_legacy_favorites(dir, "sync:a.md", favorites_index_path(dir)));
  EXPECT_EQ(read_file(outside / "index.json"), list_text);
}

}  // namespace
}  // namespace penlore
