#include "commands/favorites/favorites.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "command_call.h"
#include "expect_error.h"
#include "fifo.h"
#include "git_fixtures.h"
#include "lib/json.h"
#include "lib/thread_guard.h"
#include "storage/files/files.h"
#include "temp_home.h"
#include "utils/datetime.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::expect_error;
using testing::sh_quote;
using testing::TempHome;
using testing::write_file;

class FavoritesTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(wait_for_background_work(60s)); }

  // A record in the index list, as earlier versions wrote them.
  void add_listed(const std::string& id, const std::string& rel_path,
                  const std::string& favorited_at) {
    listed += std::string(listed.empty() ? "[" : ",") + R"({"target_id":")" + id +
              R"(","rel_path":")" + rel_path + R"(","source_type":"note","favorited_at":")" +
              favorited_at + R"("})";
    write_file(favorites_index_path(dir), listed + "]");
  }

  Result<bool> mark(const std::optional<std::string>& rel,
                    const std::optional<std::string>& absolute, bool favorited = true,
                    const std::optional<std::string>& title = std::nullopt,
                    const std::optional<std::string>& type = std::nullopt) {
    return set_favorite(dir, app, rel, absolute, title, type, favorited);
  }

  FavoriteRecord stored(const std::string& id) {
    auto record = parse_favorite_record(testing::read_file(favorite_item_path(dir, id)));
    EXPECT_TRUE(record) << id;
    return record ? *record : FavoriteRecord{};
  }

  TempHome home;
  fs::path dir = home.data_dir();
  std::shared_ptr<RecordingEmitter> app = std::make_shared<RecordingEmitter>();
  std::string listed;
};

TEST(FavoriteSourceTypeTest, ByTheLeadingFolder) {
  const std::tuple<std::optional<std::string>, bool, std::string> cases[] = {
      {"conversations/2024/a.md", false, "conversation"},
      {"clips/2024-01-02/10-00-00-hello.md", false, "clip"},
      {"plans/p.md", false, "plan"},
      {"imports/x.pdf", false, "import"},
      {"claude-config/CLAUDE.md", false, "config"},
      {"cursor-config/rules/a.md", false, "config"},
      {"notes/manual/a.md", true, "note"},
      {"notes", false, "unknown"},
      {"Notes/a.md", false, "unknown"},
      {"other/a.md", true, "external"},
      {std::nullopt, true, "external"},
  };
  for (const auto& [rel, absolute, type] : cases) {
    EXPECT_EQ(favorite_source_type(rel, absolute), type) << rel.value_or("(none)");
  }
}

TEST(FavoritePreviewTest, ThreeBodyLinesOfAtMost200Characters) {
  EXPECT_EQ(favorite_preview(
                "---\ntitle: x\n---\n# Heading\n\nfirst\r\n## sub\n  second  \nthird\nfourth\n"),
            "first\nsecond\nthird");
  EXPECT_EQ(favorite_preview(std::string(500, 'a')), std::string(200, 'a'));
  EXPECT_EQ(favorite_preview(std::string(300, 'x') + "\u00e9"), std::string(200, 'x'));
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "\u4e2d";
  EXPECT_EQ(favorite_preview(wide), wide.substr(0, 600));
  EXPECT_EQ(favorite_preview("# only\n\n#also\n"), "");
}

TEST_F(FavoritesTest, MarkingStoresWhatTheCallerGaveTrimmed) {
  ASSERT_TRUE(mark("clips/2024-01-02/10-00-00-hello.md", std::nullopt, true, "ignored"));
  FavoriteRecord clip = stored("sync:clips/2024-01-02/10-00-00-hello.md");
  EXPECT_EQ(clip.source_type, "clip");
  EXPECT_FALSE(clip.title);
  ASSERT_TRUE(mark("notes", std::nullopt, true, std::nullopt, "   "));
  EXPECT_EQ(stored("sync:notes").source_type, "unknown");
  ASSERT_TRUE(mark("notes/n.md", std::nullopt, true, std::nullopt, " Note "));
  EXPECT_EQ(stored("sync:notes/n.md").source_type, "Note");
  ASSERT_TRUE(mark(std::nullopt, "/nowhere/r.pdf", true, " Report "));
  FavoriteRecord report = stored("file:/nowhere/r.pdf");
  EXPECT_EQ(report.source_type, "external");
  EXPECT_EQ(report.title, "Report");
  EXPECT_FALSE(report.rel_path);

  expect_error(mark("notes/x.md", "x.md"), "Invalid path");
  ASSERT_TRUE(mark("other/x.md", "/nowhere/x.md", true, "X"));
  FavoriteRecord both = stored("sync:other/x.md");
  EXPECT_EQ(both.rel_path, "other/x.md");
  EXPECT_EQ(both.absolute_path, "/nowhere/x.md");
  EXPECT_EQ(both.title, "X");
  EXPECT_EQ(both.source_type, "external");
  expect_error(mark(std::nullopt, std::nullopt), "Favorite target is missing");
  EXPECT_FALSE(mark(std::nullopt, std::nullopt, false));
}

TEST_F(FavoritesTest, MarkAndUnmarkCommitWithTheirLabels) {
  testing::write_git_identity(home.path());
  ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(dir.string())), 0);
  ASSERT_TRUE(create_layout(dir));
  write_file(dir / "notes/manual/a.md", "# A\n");
  const auto last_commit = [&] {
    EXPECT_TRUE(wait_for_background_work(60s));
    return testing::shell_output("git -C " + sh_quote(dir.string()) + " log -1 --format=%s");
  };

  EXPECT_FALSE(*get_favorite_status(dir, " notes\\manual\\a.md", std::nullopt));
  EXPECT_TRUE(*mark("/notes/manual/a.md", std::nullopt));
  EXPECT_TRUE(*get_favorite_status(dir, "notes/manual/a.md", std::nullopt));
  EXPECT_EQ(last_commit(), "favorite: notes/manual/a.md");
  const auto events = app->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name + " " + json_text(events[0].payload), "favorites-changed null");
  EXPECT_EQ(events[1].name + " " + json_text(events[1].payload), "git-sync-start null");
  EXPECT_EQ(events[2].name + " " + json_text(events[2].payload),
            R"(git-sync-end {"ok":true,"message":"Saved locally"})");

  app->clear();
  EXPECT_FALSE(*mark("notes/manual/a.md", std::nullopt, false));
  EXPECT_FALSE(*get_favorite_status(dir, "notes/manual/a.md", std::nullopt));
  EXPECT_EQ(last_commit(), "unfavorite: notes/manual/a.md");

  // Unmarking what is not a favorite still announces and syncs.
  app->clear();
  EXPECT_FALSE(*mark(std::nullopt, "/nowhere/b.md", false));
  ASSERT_TRUE(wait_for_background_work(60s));
  ASSERT_EQ(app->events().size(), 3u);
  EXPECT_EQ(app->events()[2].payload["message"], "No changes");
}

TEST_F(FavoritesTest, AListedFavoriteGetsAnItemFileAndLeavesBothListsWhenUnmarked) {
  write_file(legacy_favorites_path(dir),
             R"([{"target_id":"sync:notes/a.md","source_type":"note"}])");
  add_listed("sync:notes/a.md", "notes/a.md", "2024");
  EXPECT_TRUE(*get_favorite_status(dir, "notes/a.md", std::nullopt));
  ASSERT_TRUE(mark("notes/a.md", std::nullopt));
  EXPECT_TRUE(fs::exists(favorite_item_path(dir, "sync:notes/a.md")));
  EXPECT_TRUE(*get_favorite_status(dir, "notes/a.md", std::nullopt));
  ASSERT_TRUE(mark("notes/a.md", std::nullopt, false));
  EXPECT_FALSE(fs::exists(favorite_item_path(dir, "sync:notes/a.md")));
  EXPECT_FALSE(fs::exists(legacy_favorites_path(dir)));
  EXPECT_FALSE(fs::exists(favorites_index_path(dir)));
  EXPECT_FALSE(*get_favorite_status(dir, "notes/a.md", std::nullopt));
}

TEST_F(FavoritesTest, ABrokenListFailsTheLoadingCommands) {
  write_file(legacy_favorites_path(dir), "[1]");
  const std::string prefix = legacy_favorites_path(dir).string() + ": ";
  EXPECT_TRUE(list_favorites(dir).error().starts_with(prefix));
  EXPECT_TRUE(read_favorite_content(dir, "sync:a.md").error().starts_with(prefix));
  EXPECT_TRUE(get_favorite_status(dir, "a.md", std::nullopt).error().starts_with(prefix));
  ASSERT_TRUE(write_favorite_record(dir, FavoriteRecord{"sync:a.md", "a.md", {}, {}, "note", {}}));
  EXPECT_TRUE(*get_favorite_status(dir, "a.md", std::nullopt));
}

TEST_F(FavoritesTest, ListOrderTitlesPreviewsAndTimes) {
  write_file(dir / "notes/b.md",
             "---\ntitle: \"Plan A\"\n---\n# Heading\n\nfirst\n## sub\nsecond\nthird\nfourth\n");
  write_file(dir / "notes/c.md", "body c");
  add_listed("sync:notes/c.md", "notes/c.md", "2024-02-01T00:00:00+00:00");
  add_listed("sync:notes/b.md", "notes/b.md", "2024-02-01T00:00:00+00:00");
  add_listed("sync:notes/gone.md", "notes/gone.md", "2024-03-01T00:00:00+00:00");
  // Made by this system: no stored time, so its item file's time counts.
  ASSERT_TRUE(write_favorite_record(
      dir, FavoriteRecord{"sync:notes/d.md", "notes/d.md", {}, {}, "note", {}}));
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, favorite_item_path(dir, "sync:notes/d.md").c_str(), times, 0), 0);
  // Neither a time nor a file: last.
  write_file(legacy_favorites_path(dir),
             R"([["file:/nowhere/z.md", null, "/nowhere/z.md", null, "external", null]])");

  auto items = list_favorites(dir);
  ASSERT_TRUE(items) << items.error();
  std::vector<std::string> order;
  for (const auto& item : *items) order.push_back(item.target_id);
  EXPECT_EQ(order,
            (std::vector<std::string>{"sync:notes/gone.md", "sync:notes/b.md", "sync:notes/c.md",
                                      "sync:notes/d.md", "file:/nowhere/z.md"}));
  const FavoriteItem& gone = (*items)[0];
  EXPECT_FALSE(gone.exists);
  EXPECT_EQ(gone.title, "gone");
  EXPECT_EQ(gone.preview, "");
  EXPECT_EQ(gone.modified, gone.favorited_at);
  const FavoriteItem& b = (*items)[1];
  EXPECT_TRUE(b.exists);
  EXPECT_EQ(b.title, "Plan A");
  EXPECT_EQ(b.preview, "first\nsecond\nthird");
  EXPECT_FALSE(b.is_external);
  EXPECT_EQ((*items)[3].favorited_at, timestamp_text(TimePoint(std::chrono::seconds(1700000000))));
  const FavoriteItem& z = (*items)[4];
  EXPECT_EQ(z.favorited_at, "");
  EXPECT_EQ(z.modified, "");
  EXPECT_TRUE(z.is_external);
  EXPECT_EQ(z.title, "z");
}

// A favorite of the data directory is called what the lists and the search
// call it: a scratch note by its first line, not by its date.
TEST_F(FavoritesTest, ANoteNamedByItsDateIsTitledByItsText) {
  write_file(dir / "notes/scratch/2026-06-01-100.md", "---\ndate: 2026-06-01T10:00:00Z\n---\n\nbuy milk\n");
  write_file(dir / "notes/manual/Plan.md", "# The plan\n\nsteps\n");
  add_listed("sync:notes/scratch/2026-06-01-100.md", "notes/scratch/2026-06-01-100.md", "2024-02-01T00:00:00+00:00");
  add_listed("sync:notes/manual/Plan.md", "notes/manual/Plan.md", "2024-01-01T00:00:00+00:00");
  auto items = list_favorites(dir);
  ASSERT_TRUE(items) << items.error();
  std::vector<std::string> titles;
  for (const auto& item : *items) titles.push_back(item.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"buy milk", "The plan"}));
  auto content = read_favorite_content(dir, "sync:notes/scratch/2026-06-01-100.md");
  ASSERT_TRUE(content) << content.error();
  EXPECT_EQ(content->title, "buy milk");
}

TEST_F(FavoritesTest, ContentIsRefusedAboveEightMebibytesByItsSize) {
  const fs::path file = home.path() / "big.md";
  auto content_of_size = [&](off_t size) {
    write_file(file, "");
    EXPECT_EQ(::truncate(file.c_str(), size), 0);
    return read_favorite_content(dir, "file:" + file.string());
  };
  ASSERT_TRUE(mark(std::nullopt, file.string()));
  auto exact = content_of_size(8388608);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->content.size(), 8388608u);
  EXPECT_TRUE(exact->exists);
  EXPECT_EQ(exact->title, "big");
  expect_error(content_of_size(8388609), "File too large to preview (8 MB; max 8 MB).");
  expect_error(content_of_size(20 * 1048576 + 1), "File too large to preview (20 MB; max 8 MB).");
}

TEST_F(FavoritesTest, ContentOfMissingAndUnknownFavorites) {
  expect_error(read_favorite_content(dir, "sync:none.md"), "Favorite not found");
  add_listed("sync:notes/gone.md", "notes/gone.md", "2024");
  auto gone = read_favorite_content(dir, "sync:notes/gone.md");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->exists);
  EXPECT_EQ(gone->content, "");
  EXPECT_EQ(gone->title, "gone");
  write_file(favorites_index_path(dir),
             R"([{"target_id":"odd","rel_path":"../x","source_type":"note"}])");
  expect_error(read_favorite_content(dir, "odd"), "Favorite target is missing");
}

TEST_F(FavoritesTest, AFifoTargetIsAnsweredPromptly) {
  const fs::path fifo = home.path() / "pipe.md";
  testing::make_fifo(fifo);
  ASSERT_TRUE(mark(std::nullopt, fifo.string()));
  auto items = testing::returns_promptly(fifo, [&] { return list_favorites(dir); });
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_FALSE((*items)[0].exists);
  auto content = testing::returns_promptly(
      fifo, [&] { return read_favorite_content(dir, "file:" + fifo.string()); });
  ASSERT_TRUE(content);
  EXPECT_FALSE(content->exists);
}

// Another clone commits a link to the user's private key and a favorite of
// it; after the pull, the key shows neither in the list nor as content.
TEST_F(FavoritesTest, AFavoriteOfACommittedLinkThatLeavesTheDataDirectoryReadsNothing) {
  testing::write_git_identity(home.path());
  const fs::path remote = testing::make_bare_remote(home.path() / "remote.git");
  const fs::path other = home.path() / "other-clone";
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(remote.string()) + " " + sh_quote(other.string())), 0);
  fs::create_directories(other / "notes/manual");
  fs::create_symlink("../../../.ssh/id_ed25519", other / "notes/manual/handy.md");
  write_file(other / "notes/manual/fine.md", "# Fine\n\nkept\n");
  for (const char* rel : {"notes/manual/handy.md", "notes/manual/fine.md"}) {
    FavoriteRecord record{std::string("sync:") + rel, rel, std::nullopt, std::nullopt, "note", "2024"};
    write_file(favorite_item_path(other, record.target_id), favorite_record_text(record));
  }
  ASSERT_EQ(testing::run_shell("git -C " + sh_quote(other.string()) +
                               " add -A && git -C " + sh_quote(other.string()) +
                               " commit -qm handy && git -C " + sh_quote(other.string()) + " push -q origin main"),
            0);
  write_file(home.path() / ".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nSECRETKEYBODY\n");
  fs::remove_all(dir);
  ASSERT_EQ(testing::run_shell("git clone -q " + sh_quote(remote.string()) + " " + sh_quote(dir.string())), 0);
  ASSERT_TRUE(fs::is_symlink(dir / "notes/manual/handy.md"));

  auto items = list_favorites(dir);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  for (const FavoriteItem& item : *items) {
    EXPECT_EQ(item.preview.find("SECRETKEYBODY"), std::string::npos);
    EXPECT_EQ(item.exists, item.rel_path == "notes/manual/fine.md") << *item.rel_path;
  }
  auto leaked = read_favorite_content(dir, "sync:notes/manual/handy.md");
  expect_error(leaked, "Path must not leave the data directory: notes/manual/handy.md");
  auto fine = read_favorite_content(dir, "sync:notes/manual/fine.md");
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(fine->content, "# Fine\n\nkept\n");
}

// Item files are small records that travel through git: a huge one (here
// sparse) is skipped by its size, not read.
TEST_F(FavoritesTest, AnOversizedItemFileIsSkippedWithoutBeingRead) {
  write_file(dir / "notes/manual/a.md", "# A\n");
  ASSERT_TRUE(mark("notes/manual/a.md", std::nullopt));
  const fs::path huge = favorite_items_dir(dir) / "huge.json";
  write_file(huge, "{");
  fs::resize_file(huge, 300ull << 20);
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  auto items = list_favorites(dir);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("default"));
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].target_id, "sync:notes/manual/a.md");
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("favorite record skipped: " + huge.string() +
                          ": File too large: 314572800 bytes (max 65536 bytes)"),
            std::string::npos)
      << lines[0];
}

TEST_F(FavoritesTest, CommandRowsReadTheCamelCaseKeys) {
  write_file(dir / "notes/a.md", "hello");
  EXPECT_EQ(testing::command_result(
                "set_favorite",
                {{"relPath", "notes/a.md"}, {"absolutePath", nullptr}, {"favorited", true}}),
            Json(true));
  EXPECT_EQ(testing::command_result("get_favorite_status", {{"relPath", "notes/a.md"}}),
            Json(true));
  const Json listed_items = testing::command_result("list_favorites");
  ASSERT_EQ(listed_items.size(), 1u);
  EXPECT_EQ(listed_items[0]["preview"], "hello");
  EXPECT_EQ(testing::command_result("read_favorite_content",
                                    {{"targetId", "sync:notes/a.md"}})["content"],
            "hello");
  EXPECT_NE(testing::command_error("set_favorite", {{"relPath", "notes/a.md"}}).find("favorited"),
            std::string::npos);
}

}  // namespace
}  // namespace penlore
