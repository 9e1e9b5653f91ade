/*
 * Runs the folder listing commands by name over a temporary data directory and compares their JSON
 * answers. Tests write files with fixed modification times, since the order is newest first, and
 * then list them. The paged command answers from the index, which it builds and refreshes itself,
 * so files may change between two calls; when the index cannot serve, it reads the disk. The plain
 * list command also shows files the index does not take, such as Cursor rules. Some tests open the
 * index directly to see which rows a listing left behind.
 */
#include "commands/files/listing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "command_call.h"
#include "index_fixture.h"
#include "storage/index/database.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_error;
using testing::command_result;
using testing::query_rows;
using testing::set_mtime;
using testing::TempHome;
using testing::write_file;

constexpr int64_t kBase = 1717000000;  // 2024-05-29T16:26:40Z

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins the local time zone, so that no expected time can depend on the machine running the
    // tests.
    setenv("TZ", "UTC", 1);
    fs::create_directories(root);
  }

  // A Markdown file whose activity time is its modification time.
  void note(const std::string& rel, int64_t mtime, const std::string& text = "") {
    // Without a text the note gets its own file stem as heading, so the listed name equals the
    // stem: "n109.md" is listed as "n109".
    write_file(root / rel, text.empty() ? "# " + fs::path(rel).stem().string() + "\n" : text);
    // Has to come after the write, which would set the modification time to now.
    set_mtime(root / rel, mtime);
  }

  // Needs an object in extra, as the folder is added by key. The round trip through text gives
  // non-negative numbers the unsigned type that parsed input has, where a C++ int literal makes a
  // signed one.
  Json page(const std::string& folder, Json extra = Json::object()) {
    extra["folder"] = folder;
    return command_result("list_files_page", Json::parse(extra.dump()));
  }

  static std::vector<std::string> names(const Json& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e["name"]);
    return out;
  }

  // Reads the stored rows directly instead of through a listing command, so a test sees what the
  // previous listing kept or removed.
  std::vector<std::string> indexed_paths() {
    auto db = open_index(root);
    EXPECT_TRUE(db.ok());
    return query_rows(*db, "SELECT file_path FROM documents ORDER BY file_path");
  }

  TempHome home;
  const fs::path root = home.data_dir();
};

TEST_F(ListingTest, PageSizesAndOffsets) {
  for (int i = 0; i < 120; ++i) note(fmt::format("notes/manual/n{:03}.md", i), kBase + i);
  struct Case {
    Json args;
    size_t entries;
    uint64_t offset;
    uint64_t limit;
    bool has_more;
  };
  // The limit defaults to 10 and is held between 1 and 100; null counts as absent. An offset past
  // the end is answered as the total, so 500 becomes 120. has_more compares the end of the page
  // with the total: 110 + 10 reaches 120, so nothing follows.
  const Case cases[] = {
      {Json::object(), 10, 0, 10, true},
      {{{"limit", 0}}, 1, 0, 1, true},
      {{{"limit", 500}}, 100, 0, 100, true},
      {{{"limit", nullptr}, {"offset", nullptr}}, 10, 0, 10, true},
      {{{"offset", 115}}, 5, 115, 10, false},
      {{{"offset", 110}}, 10, 110, 10, false},
      {{{"offset", 500}}, 0, 120, 10, false},
      {{{"offset", 120}, {"limit", 3}}, 0, 120, 3, false},
  };
  for (const auto& c : cases) {
    Json p = page("notes/manual", c.args);
    EXPECT_EQ(p["entries"].size(), c.entries) << c.args;
    EXPECT_EQ(p["total"], 120) << c.args;
    EXPECT_EQ(p["offset"], c.offset) << c.args;
    EXPECT_EQ(p["limit"], c.limit) << c.args;
    EXPECT_EQ(p["has_more"], c.has_more) << c.args;
  }
  Json second = page("notes/manual", {{"offset", 10}, {"limit", 2}});
  // The newest note, n119, is at offset 0, which puts n109 at offset 10.
  EXPECT_EQ(names(second["entries"]), (std::vector<std::string>{"n109", "n108"}));
  // The record's keys in order.
  EXPECT_EQ(json_text(second).substr(0, 11), R"({"entries":)");
  EXPECT_NE(json_text(second).find(R"(],"total":120,"offset":10,"limit":2,"has_more":true})"),
            std::string::npos);
}

TEST_F(ListingTest, NewestFirstWithThePathBreakingTies) {
  note("notes/manual/b.md", kBase);
  note("notes/manual/c.md", kBase + 5);
  note("notes/manual/a.md", kBase);
  note("notes/manual/sub/d.md", kBase + 1);
  Json p = page("notes/manual");
  // Subfolders are included: "d" is one second newer than the tied pair and comes second. "a" and
  // "b" share a time, so the smaller path goes first although "b" was written earlier.
  EXPECT_EQ(names(p["entries"]), (std::vector<std::string>{"c", "d", "a", "b"}));
  EXPECT_EQ(p["entries"][1]["path"], "notes/manual/sub/d.md");
}

TEST_F(ListingTest, ClipKindsComeFromTheIndex) {
  const std::string shot = "---\nsource: clipboard-image\n---\n\n![shot](shot.png)\n";
  // Two of the four clips are screenshots. The other two count as text: one names another source,
  // and one has no front matter at all.
  note("clips/2024-05-01/a.md", kBase + 1, shot);
  note("clips/2024-05-01/b.md", kBase + 2, "---\nsource: clipboard\n---\nsome text\n");
  note("clips/2024-05-01/c.md", kBase + 3, "plain text clip\n");
  note("clips/2024-05-02/d.md", kBase + 4, shot);

  auto check_kinds = [&] {
    Json images = page("clips", {{"clipKind", "image"}});
    EXPECT_EQ(images["total"], 2);
    ASSERT_EQ(images["entries"].size(), 2u);
    EXPECT_EQ(images["entries"][0]["path"], "clips/2024-05-02/d.md");
    EXPECT_EQ(images["entries"][1]["path"], "clips/2024-05-01/a.md");
    EXPECT_EQ(images["entries"][0]["preview_image"], "clips/2024-05-02/shot.png");
    // The trailing slash is accepted. The text clips are c and then b, newest first, so offset 1
    // leaves b, while the total still counts both.
    Json texts = page("clips/", {{"clipKind", "text"}, {"offset", 1}});
    EXPECT_EQ(texts["total"], 2);
    ASSERT_EQ(texts["entries"].size(), 1u);
    EXPECT_EQ(texts["entries"][0]["path"], "clips/2024-05-01/b.md");
  };
  check_kinds();
  {
    // The inner block ends this connection before the next listing opens the index with its column
    // missing.
    auto db = open_index(root);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(query_rows(*db, "SELECT IFNULL(source, '-') FROM documents ORDER BY file_path"),
              (std::vector<std::string>{"clipboard-image", "clipboard", "-", "clipboard-image"}));
    // An index made before the kind was kept: its rows are read again.
    ASSERT_TRUE(db->exec("ALTER TABLE documents DROP COLUMN source").ok());
  }
  // The same answers are expected again, which is only possible if the dropped column was restored
  // and filled from the files.
  check_kinds();
  // A clip that becomes a screenshot is refreshed into the other kind.
  note("clips/2024-05-01/c.md", kBase + 5, shot);
  EXPECT_EQ(page("clips", {{"clipKind", "image"}})["total"], 3);

  // Only the exact lower-case kinds filter. Any other value, including the empty one, lists all
  // four clips.
  for (const char* kind : {"Image", "all", ""})
    EXPECT_EQ(page("clips", {{"clipKind", kind}})["total"], 4);
  // The kind applies to the folder "clips" itself only. This day folder holds two screenshots and
  // one text clip, and all three are counted in spite of the filter.
  EXPECT_EQ(page("clips/2024-05-01", {{"clipKind", "image"}})["total"], 3);
}

TEST_F(ListingTest, RowsOfDeletedFilesLeaveTheIndex) {
  for (int i = 0; i < 6; ++i) note(fmt::format("plans/p{}.md", i), kBase + i);
  EXPECT_EQ(page("plans")["total"], 6);  // builds the index
  ASSERT_EQ(indexed_paths().size(), 6u);
  // The two newest files are removed, so their stale rows would come first on the page. The
  // listing must drop them, still fill its three places and lower the total from 6 to 4.
  fs::remove(root / "plans/p5.md");
  fs::remove(root / "plans/p4.md");
  Json p = page("plans", {{"limit", 3}});
  EXPECT_EQ(names(p["entries"]), (std::vector<std::string>{"p3", "p2", "p1"}));
  EXPECT_EQ(p["total"], 4);
  EXPECT_EQ(indexed_paths().size(), 4u);
}

TEST_F(ListingTest, RowsWhoseFileCannotBeFoundAreRemovedAndTheDiskFillsThePage) {
  // The index keeps this file under its name with U+FFFD for the stray
  // byte, a path no file has: the row's file counts as gone.
  note("plans/bad\xFF.md", kBase + 10, "# Odd name\n");
  for (int i = 0; i < 3; ++i) note(fmt::format("plans/p{}.md", i), kBase + i);
  Json p = page("plans", {{"limit", 2}});
  // The odd file is the newest and stays on the page because the disk supplies it, even though its
  // row is removed. The total of 4 counts it along with the three ordinary plans, while the index
  // ends with only those three.
  EXPECT_EQ(names(p["entries"]), (std::vector<std::string>{"Odd name", "p2"}));
  EXPECT_EQ(p["entries"][0]["path"], "plans/bad\xEF\xBF\xBD.md");
  EXPECT_EQ(p["total"], 4);
  EXPECT_EQ(p["has_more"], true);
  EXPECT_EQ(indexed_paths(),
            (std::vector<std::string>{"plans/p0.md", "plans/p1.md", "plans/p2.md"}));
}

TEST_F(ListingTest, IndexFailureFallsBackToTheFileSystem) {
  note("notes/manual/a.md", kBase);
  note("notes/manual/b.md", kBase + 1);
  fs::create_directories(root / ".metadata/index.db");  // cannot be opened as a database
  // The fallback must give the same order and total as the index would, without reporting an
  // error.
  Json p = page("notes/manual");
  EXPECT_EQ(names(p["entries"]), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(p["total"], 2);
}

TEST_F(ListingTest, AssistantFoldersAreMirroredBeforeTheyAreListed) {
  write_file(home.path() / ".claude/CLAUDE.md", "# Claude rules\n");
  write_file(home.path() / ".cursor/rules/style.mdc", "use tabs\n");
  EXPECT_EQ(names(command_result("list_files", {{"folder", "claude-config"}})),
            (std::vector<std::string>{"Claude rules"}));
  // The page is empty, yet asking for it already copied the rule file into the data directory, as
  // the next check shows. The plain list then finds it.
  Json p = page("cursor-config", {{"clipKind", "image"}});
  EXPECT_EQ(p["total"], 0);  // the index takes Markdown only
  EXPECT_TRUE(fs::exists(root / "cursor-config/rules/style.mdc"));
  EXPECT_EQ(command_result("list_files", {{"folder", "cursor-config"}}).size(), 1u);
}

TEST_F(ListingTest, WithoutDataDirectory) {
  fs::remove_all(root);
  write_file(home.path() / ".claude/CLAUDE.md", "# Claude rules\n");
  // Mirroring must not create the data directory as a side effect; the existence check below
  // covers this call and the failed page. A missing directory is an error for the paged command
  // but an empty list for the plain one.
  EXPECT_EQ(json_text(command_result("list_files", {{"folder", "claude-config"}})), "[]");
  EXPECT_EQ(command_error("list_files_page", {{"folder", "notes/manual"}}),
            "Penlore not initialized");
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(json_text(command_result("list_files", {{"folder", "notes/manual"}})), "[]");
}

TEST_F(ListingTest, FoldersOutsideTheDataDirectoryListNothing) {
  write_file(home.path() / "outside/secret.md", "# Secret\n");
  // Folders that are links leading out, as a pull may bring them.
  fs::create_directories(root / "notes");
  fs::create_directory_symlink(home.path() / "outside", root / "notes/out");
  fs::create_directory_symlink("../outside", root / "imports");
  // Covers escapes in the path's own text, an absolute path, an empty one, and links inside the
  // directory, also with a trailing slash. Each must give an empty answer rather than an error.
  for (const char* folder :
       {"../outside", "/", "notes/../../outside", "", "notes/out", "imports", "imports/"}) {
    Json p = page(folder);
    EXPECT_EQ(p["total"], 0) << folder;
    EXPECT_EQ(p["entries"].size(), 0u) << folder;
    EXPECT_EQ(command_result("list_files", {{"folder", folder}}).size(), 0u) << folder;
  }
  Json missing = page("no-such-folder");
  EXPECT_EQ(json_text(missing),
            R"({"entries":[],"total":0,"offset":0,"limit":10,"has_more":false})");
}

TEST_F(ListingTest, EntryFields) {
  note("notes/manual/plain.md", kBase, "no heading here\n");
  Json plain = command_result("list_files", {{"folder", "notes/manual"}})[0];
  // Comparing the text fixes the key order and shows that the optional keys are left out rather
  // than null. The size of 16 is the 15 characters and the newline, and modifiedTs is the
  // modification time in milliseconds.
  EXPECT_EQ(json_text(plain),
            R"({"name":"plain","path":"notes/manual/plain.md","source_type":"note",)"
            R"("modified":"2024-05-29T16:26:40+00:00","size":16,"preview":"no heading here",)"
            R"("modifiedTs":1717000000000})");

  note("conversations/c.md", kBase,
       "---\ntitle: Chat\nmodel: opus\nmessages: 12\nupdated: 2024-06-01T08:00:00+02:00\n---\n\n"
       "# # Talk\r\n\r\nfirst\r\n   \r\n# skipped\r\nsecond\r\nthird\r\nfourth\r\n");
  Json chat = command_result("list_files", {{"folder", "conversations"}})[0];
  EXPECT_EQ(chat["name"], "Talk");
  EXPECT_EQ(chat["source_type"], "conversation");
  // The preview takes the first three lines that are neither blank nor headings. Lines are split
  // at the newline alone, so each keeps its carriage return, and "fourth" no longer fits.
  EXPECT_EQ(chat["preview"], "first\r\nsecond\r\nthird\r");
  // The front matter's updated time wins over the file's modification time and is converted to
  // UTC: 08:00 at +02:00 becomes 06:00.
  EXPECT_EQ(chat["modified"], "2024-06-01T06:00:00+00:00");
  EXPECT_EQ(chat["modifiedTs"], 1717221600000);
  EXPECT_EQ(chat["title"], "Chat");
  EXPECT_EQ(chat["model"], "opus");
  EXPECT_EQ(chat["messages"], "12");
  EXPECT_FALSE(chat.contains("preview_image"));
}

TEST_F(ListingTest, NamesAndPreviews) {
  struct Case {
    const char* file;
    std::string text;
    std::string name;
    std::string preview;
  };
  const std::string long_line(300, 'y');
  // A repeated "# " is stripped from the name, but "#  Plan" loses only one marker and keeps its
  // second space. Previews stop at 200 characters, and an image source without an image link is
  // treated as ordinary text.
  const Case cases[] = {
      {"a.md", "# # Title\nbody\n", "Title", "body"},
      {"b.md", "#  Plan\n", " Plan", ""},
      {"c.md", "---\ntitle: x\n---\n# Head\r\nline\r\n", "Head", "line\r"},
      {"d.md", long_line, "d", std::string(200, 'y')},
      {"e.md", "---\nsource: clipboard-image\n---\nno image link\n", "e", "no image link"},
      // A heading after the first 64 KiB is not seen.
      {"f.md", std::string(70000, '\n') + "# Late\n", "f", ""},
      {".md", "text\n", ".md", "text"},
      // No UTF-8 text: named by the file, none of its bytes shown.
      {"g.md", "# Bin\x01\xFF\xFE\n\x89PNG bytes\n", "g", ""},
      // A character cut at 64 KiB is only left out.
      {"h.md", std::string(65535, 'a') + "é\n# Late\n", "h", std::string(200, 'a')},
  };
  for (const auto& c : cases) note(std::string("notes/manual/") + c.file, kBase, c.text);
  for (const auto& e : command_result("list_files", {{"folder", "notes/manual"}})) {
    const std::string file = fs::path(e["path"].get<std::string>()).filename();
    // The notes share one modification time, so entries are matched to their case by file name and
    // not by position.
    const auto it = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const Case& c) { return file == c.file; });
    ASSERT_NE(it, std::end(cases)) << file;
    EXPECT_EQ(e["name"], it->name) << file;
    EXPECT_EQ(e["preview"], it->preview) << file;
  }
}

TEST_F(ListingTest, ScreenshotClipLinksItsImage) {
  note("clips/2024-05-01/10-00-00.md", kBase,
       "---\nsource: clipboard-image\n---\n\n![Screenshot](shot.png)\n");
  Json clip = page("clips")["entries"][0];
  EXPECT_EQ(clip["preview"], "");
  // The link in the note is resolved against the clip's own folder. The path is given even though
  // the picture does not exist yet.
  EXPECT_EQ(clip["preview_image"], "clips/2024-05-01/shot.png");
  EXPECT_EQ(clip["source_type"], "clip");
  // No picture yet: nothing tells its versions apart.
  EXPECT_FALSE(clip.contains("preview_image_version"));

  // Another picture under the name (as a pull writes it) has another version.
  testing::write_file(root / "clips/2024-05-01/shot.png", "first picture");
  const Json first = page("clips")["entries"][0]["preview_image_version"];
  ASSERT_TRUE(first.is_string());
  testing::write_file(root / "clips/2024-05-01/shot.png", "the second picture");
  // The two pictures differ in length as well as content, 13 bytes against 18, so they can be told
  // apart even when written within one tick of the file system's clock.
  EXPECT_NE(page("clips")["entries"][0]["preview_image_version"], first);
}

TEST_F(ListingTest, ImportedImageShowsItsPicture) {
  // The note an import writes beside an image, and beside a document.
  note("imports/20240501-photo.png.md", kBase + 1,
       "---\ndate: 2024-05-01T10:00:00+00:00\nsource: import\ntype: image\noriginal: photo.png\n"
       "---\n\n![photo.png](20240501-photo.png)\n");
  note("imports/20240501-report.pdf.md", kBase,
       "---\ntitle: report.pdf\ndate: 2024-05-01T09:00:00+00:00\nsource: import\ntype: document\n"
       "original: report.pdf\n---\n\n[report.pdf](20240501-report.pdf)\n");
  // Both commands must agree. The image note is a second newer and so comes first; its link
  // becomes the picture and leaves the preview empty, while the document's plain link stays as
  // preview text.
  for (const Json& entries : {page("imports")["entries"], command_result("list_files", {{"folder", "imports"}})}) {
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["preview"], "");
    EXPECT_EQ(entries[0]["preview_image"], "imports/20240501-photo.png");
    EXPECT_EQ(entries[1]["preview"], "[report.pdf](20240501-report.pdf)");
    EXPECT_FALSE(entries[1].contains("preview_image"));
  }
}

TEST_F(ListingTest, WhatIsListed) {
  note("cursor-config/rules/a.md", kBase);
  note("cursor-config/rules/b.mdc", kBase + 1);
  note("cursor-config/mcp.json", kBase + 2);
  note("cursor-config/notes.txt", kBase + 3);
  note("notes/manual/README.MD", kBase);
  note("notes/manual/real.md", kBase);
  fs::create_symlink(root / "notes/manual/real.md", root / "notes/manual/link.md");
  fs::create_directories(root / "notes/manual/folder.md");

  // In this folder .md, .mdc and .json files are listed and the .txt file is not.
  EXPECT_EQ(command_result("list_files", {{"folder", "cursor-config"}}).size(), 3u);
  Json p = page("cursor-config");  // from the index: Markdown only
  EXPECT_EQ(p["total"], 1);
  EXPECT_EQ(p["entries"][0]["path"], "cursor-config/rules/a.md");
  EXPECT_EQ(p["entries"][0]["source_type"], "config");
  EXPECT_EQ(list_folder_from_disk(root, "cursor-config", 0, 10, std::nullopt).total, 3u);
  // The upper-case extension, the link and the folder named like a note are all passed over, even
  // though the link leads to a listed note in the same folder.
  EXPECT_EQ(names(command_result("list_files", {{"folder", "notes/manual"}})),
            (std::vector<std::string>{"real"}));
}

TEST_F(ListingTest, ImportsKeepTheirThousandNewestFiles) {
  for (int i = 0; i < 1500; ++i) {
    const fs::path file = root / fmt::format("imports/docs/f{:04}.md", i);
    write_file(file, "x\n");
    set_mtime(file, kBase + i);
  }
  Json all = command_result("list_files", {{"folder", "imports"}});
  ASSERT_EQ(all.size(), 1000u);
  EXPECT_EQ(all[0]["name"], "f1499");
  // Times rise with the number, so the thousand newest run from f1499 down to f0500. The cap holds
  // although the files lie in a subfolder of imports.
  EXPECT_EQ(all[999]["name"], "f0500");
  NotePage disk = list_folder_from_disk(root, "imports", 0, 10, std::nullopt);
  EXPECT_EQ(disk.total, 1000u);
  // Only the folder "imports" itself is capped.
  EXPECT_EQ(collect_folder_files(root, "imports/docs").size(), 1500u);
}

}  // namespace
}  // namespace penlore
