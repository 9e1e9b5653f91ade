/*
 * Runs the file import from the dispatched command to the files, the answer and the git commit it
 * produces. A test writes source files next to a fresh data directory, sends their paths, and then
 * checks the JSON answer, the contents of imports/ and the commit subject. The commit is made by
 * background work that can outlast the answer, so reading the log and tearing down both wait for
 * it. A file that cannot be imported shows up in the answer's error list while the command itself
 * still succeeds. The rules for categories and skipped folders are tested by direct calls.
 */
#include "commands/imports/import_files.h"

#include <unistd.h>

#include <future>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "commands/command_rows.h"
#include "fifo.h"
#include "git_fixtures.h"
#include "lib/dispatcher.h"
#include "lib/thread_guard.h"
#include "storage/files/files.h"
#include "temp_home.h"
#include "utils/local_time_format.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::sh_quote;

// "ok" tells whether the command ran at all. Trouble with single files leaves it true and appears
// in the value's "success" and "errors".
struct ImportAnswer {
  bool ok = false;
  Json value;
};

// Blocks until the command answers, which does not mean that the commit is done. The callback
// shares ownership of the promise, so an answer that arrives after the timeout still has somewhere
// to go.
ImportAnswer call_import(const std::vector<std::string>& paths) {
  auto promise = std::make_shared<std::promise<ImportAnswer>>();
  auto future = promise->get_future();
  CommandRequest request;
  request.name = "import_files";
  request.args = {{"paths", paths}};
  invoke_command(std::move(request), [promise](bool ok, Json value) { promise->set_value({ok, std::move(value)}); });
  if (future.wait_for(60s) != std::future_status::ready) return {false, "<no answer>"};
  return future.get();
}

// An RFC 3339 time stamp with a numeric offset, as front matter carries it.
const char* kTimeStamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}";

class ImportFilesTest : public ::testing::Test {
 protected:
  // The git identity has to be in place before an import commits. The repository starts without
  // commits, so the log holds the subjects of the test's own imports and nothing else.
  void SetUp() override {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(dir)), 0);
    ASSERT_TRUE(create_layout(dir).ok());
  }

  // Writes a file outside the data directory and returns its full path, ready to be passed to the
  // import.
  fs::path source(const std::string& rel, const std::string& content) {
    const fs::path path = src / rel;
    testing::write_file(path, content);
    return path;
  }

  std::string imported(const std::string& rel) { return testing::read_file(dir / rel); }

  // Commit subjects of the data directory, newest first, once the
  // background commit has ended.
  // An import's commit runs on a detached thread: it must end before the
  // temporary home goes and the process exits.
  void TearDown() override { wait_for_background_work(60s); }

  // In a repository without commits git log fails; its message is discarded and the result is an
  // empty string. The wait uses EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::string commit_log() {
    EXPECT_TRUE(wait_for_background_work(60s));
    return testing::shell_output("git -C " + sh_quote(dir) + " log --format=%s 2>/dev/null");
  }

  // The members below are initialised from this one, so it must be declared before them.
  testing::TempHome home;
  fs::path dir = home.data_dir();
  fs::path src = home.path() / "src";
  // The local date that imported names start with, unless the file became a Markdown note from
  // text.
  std::string day = format_local_time(now(), "%Y%m%d");
};

// Text files keep their stem and get a lower-case .md, code is wrapped into a note, and other
// kinds are copied with a note beside the copy. The missing path makes "success" false without
// holding back the six other files.
TEST_F(ImportFilesTest, TheKindsOfFiles) {
  const std::vector<std::string> paths = {
      source("notes.txt", "plain words"),
      source("README.MD", "# Read me"),
      source("main.py", "print('hi')\xFF"),
      source("photo.PNG", "\x89PNG-bytes"),
      source("report.pdf", "%PDF-1.7"),
      source("Makefile", "all:\n"),
      (src / "missing.txt").string(),
  };
  ImportAnswer answer = call_import(paths);
  ASSERT_TRUE(answer.ok) << json_text(answer.value);
  const std::string json = json_text(answer.value);
  // Comparing the serialised text also fixes the order of the keys. Doubled braces are literal
  // ones for fmt, {0} is the day and {1} the missing path. Sizes are those of the sources, not of
  // the notes: "print('hi')" and the stray byte make 12.
  const std::string expected = fmt::format(
      R"({{"success":false,"imported":[)"
      R"({{"original_name":"notes.txt","dest_path":"imports/notes.md","category":"Markdown","size":11}},)"
      R"({{"original_name":"README.MD","dest_path":"imports/README.md","category":"Markdown","size":9}},)"
      R"({{"original_name":"main.py","dest_path":"imports/{0}-main.md","category":"Code","size":12}},)"
      R"({{"original_name":"photo.PNG","dest_path":"imports/{0}-photo.PNG","category":"Image","size":10}},)"
      R"({{"original_name":"report.pdf","dest_path":"imports/{0}-report.pdf","category":"Document","size":8}},)"
      R"({{"original_name":"Makefile","dest_path":"imports/{0}-Makefile","category":"Other","size":5}}],)"
      R"("errors":["File not found: {1}"]}})",
      day, (src / "missing.txt").string());
  EXPECT_EQ(json, expected);

  // The pattern must cover the whole note, so only the time stamp may vary. Brackets and
  // parentheses of Markdown links therefore have to be escaped in the patterns.
  auto matches = [](const std::string& text, const std::string& pattern) {
    return RE2::FullMatch(text, RE2(pattern));
  };
  EXPECT_TRUE(matches(imported("imports/notes.md"), std::string("---\ntitle: notes\ndate: ") + kTimeStamp +
                                                        "\nsource: import\noriginal: notes.txt\n---\n\nplain words\n"))
      << imported("imports/notes.md");
  EXPECT_TRUE(matches(imported("imports/README.md"),
                      std::string("---\ntitle: README\ndate: ") + kTimeStamp +
                          "\nsource: import\noriginal: README.MD\n---\n\n# Read me\n"));
  // The byte 0xFF is not valid UTF-8 and arrives as the replacement character, EF BF BD. The
  // file's extension serves as the language of the code block.
  EXPECT_TRUE(matches(imported("imports/" + day + "-main.md"),
                      std::string("---\ntitle: main\ndate: ") + kTimeStamp +
                          "\nsource: import\nlanguage: py\noriginal: main.py\n---\n\n# main\n\n```py\n"
                          "print\\('hi'\\)\xEF\xBF\xBD\n```\n"))
      << imported("imports/" + day + "-main.md");
  // A copied file keeps its bytes, including the 0x89 that is not valid UTF-8.
  EXPECT_EQ(imported("imports/" + day + "-photo.PNG"), "\x89PNG-bytes");
  // The link is a bare file name because the note lies in the same folder as the copy. Unlike the
  // notes for documents and other files, this one has no title.
  EXPECT_TRUE(matches(imported("imports/" + day + "-photo.PNG.md"),
                      std::string("---\ndate: ") + kTimeStamp + "\nsource: import\ntype: image\noriginal: photo.PNG\n---\n\n!\\[photo.PNG\\]\\(" +
                          day + "-photo.PNG\\)\n"));
  EXPECT_TRUE(matches(imported("imports/" + day + "-report.pdf.md"),
                      std::string("---\ntitle: report.pdf\ndate: ") + kTimeStamp +
                          "\nsource: import\ntype: document\noriginal: report.pdf\n---\n\n\\[report.pdf\\]\\(" + day +
                          "-report.pdf\\)\n"));
  EXPECT_TRUE(matches(imported("imports/" + day + "-Makefile.md"),
                      std::string("---\ntitle: Makefile\ndate: ") + kTimeStamp +
                          "\nsource: import\ntype: file\noriginal: Makefile\n---\n\n\\[Makefile\\]\\(" + day +
                          "-Makefile\\)\n"));
  // Nothing else was written: no copy of a text or code file.
  EXPECT_FALSE(fs::exists(dir / "imports/notes.txt"));
  EXPECT_FALSE(fs::exists(dir / ("imports/" + day + "-main.py")));
  // The subject counts imported sources: nine files were written for these six. A single import is
  // named instead of counted.
  EXPECT_EQ(commit_log(), "import: 6 files");
}

// A text that brings its own front matter is written unchanged, with no second block and not even
// a line break added at the end.
TEST_F(ImportFilesTest, OwnFrontMatterIsKeptAndStillBecomesMarkdown) {
  const std::string text = "---\ntitle: Mine\n---\nbody";
  ImportAnswer answer = call_import({source("notes.txt", text).string()});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["imported"][0]["dest_path"], "imports/notes.md");
  EXPECT_EQ(imported("imports/notes.md"), text);
  EXPECT_EQ(commit_log(), "import: notes.txt");
}

TEST_F(ImportFilesTest, AWalkedFolder) {
  // A dropped folder named like a pruned one is walked all the same.
  source("build/a.md", "a");
  source("build/sub/b.py", "b");
  // A hidden file is left out of a walk, and no error is reported for it.
  source("build/sub/.hidden.md", "hidden file");
  // Without an extension on the list a file is passed over in a walk, although the same name is
  // imported when it is dropped by itself.
  source("build/Makefile", "not on the list");
  source("build/archive.gz", "not on the list");
  // Below the dropped folder these names are pruned, including a second "build" inside the first.
  for (const char* pruned : {"build", "node_modules", ".git", "dist", "target", ".cache"}) {
    source(std::string("build/") + pruned + "/c.md", "pruned");
  }
  // This file is absent from the expected result: a hidden folder above the dropped one also keeps
  // its files out, again without an error.
  source(".hidden-parent/project/d.md", "under a hidden folder");
  // If the walk followed this link, b.py would arrive a second time under a numbered name.
  fs::create_symlink(src / "build/sub", src / "build/link-to-sub");

  ImportAnswer answer =
      call_import({(src / "build").string(), (src / ".hidden-parent/project").string()});
  ASSERT_TRUE(answer.ok) << json_text(answer.value);
  std::vector<std::string> dests;
  for (const auto& f : answer.value["imported"]) dests.push_back(f["dest_path"]);
  // The walk's order depends on the file system, so the names are sorted. Digits sort before
  // letters, which puts the dated name first.
  std::sort(dests.begin(), dests.end());
  EXPECT_EQ(dests, (std::vector<std::string>{"imports/" + day + "-b.md", "imports/a.md"}));
  EXPECT_EQ(answer.value["errors"], Json::array());
  EXPECT_TRUE(answer.value["success"]);
}

// Two files of one drop that want the same name must not overwrite each other; the second gets
// "-1" before its extension.
TEST_F(ImportFilesTest, SameNamesInOneDropBothArrive) {
  source("drop/one/x.md", "first");
  source("drop/two/x.md", "second");
  ImportAnswer answer = call_import({(src / "drop").string()});
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(answer.value["imported"].size(), 2u);
  std::set<std::string> dests = {answer.value["imported"][0]["dest_path"], answer.value["imported"][1]["dest_path"]};
  EXPECT_EQ(dests, (std::set<std::string>{"imports/x.md", "imports/x-1.md"}));
  // Which of the two keeps the plain name follows the order the file system
  // lists the folders in (a tmpfs lists the newest first).
  const std::string both = imported("imports/x.md") + "\n" + imported("imports/x-1.md");
  EXPECT_NE(both.find("first"), std::string::npos) << both;
  EXPECT_NE(both.find("second"), std::string::npos) << both;

  // A later import of a name already taken does not replace it either.
  const std::string before = imported("imports/x.md");
  // Numbering goes on from the names already in the folder: x.md and x-1.md are taken, so the next
  // is x-2.md.
  answer = call_import({(src / "drop/one/x.md").string()});
  EXPECT_EQ(answer.value["imported"][0]["dest_path"], "imports/x-2.md");
  EXPECT_EQ(imported("imports/x.md"), before);
}

// Links between files of one drop are rewritten to the names the files receive, whatever order
// they were dropped in. The note comes first here, before the files it points to have been named.
TEST_F(ImportFilesTest, FilesDroppedTogetherKeepTheirLinks) {
  // A note with a picture beside it and one in a folder of its own, a text
  // file it links, and links to what was not dropped.
  const std::string trip =
      "# Trip\n\n![the map](map.png \"Map\")\n![again](./pics/../map.png)\n"
      "[notes](notes.txt#day-2) and [code](main.py)\n"
      "![far](pics/sea%20view.jpg) [ref][r]\n\n"
      "![kept](elsewhere.png) [web](https://example.com/map.png) [top](#trip)\n"
      "`![](map.png)`\n\n[r]: map.png\n";
  source("trip/pics/sea view.jpg", "jpeg");
  source("elsewhere.png", "not dropped");
  // A copy of the same picture imported before: this drop's one gets the next free name.
  testing::write_file(dir / "imports" / (day + "-map.png"), "an earlier map");
  ImportAnswer answer = call_import({
      source("trip/trip.md", trip).string(),
      source("trip/map.png", "png").string(),
      source("trip/notes.txt", "See [the trip](trip.md).").string(),
      source("trip/main.py", "print()").string(),
      (src / "trip/pics").string(),
  });
  ASSERT_TRUE(answer.ok) << json_text(answer.value);
  EXPECT_EQ(answer.value["errors"], Json::array());
  // Answers follow the order of the dropped paths, so index 1 is the map. The earlier copy holds
  // the plain dated name, hence the "-1".
  EXPECT_EQ(answer.value["imported"][1]["dest_path"], "imports/" + day + "-map-1.png");

  const std::string map = day + "-map-1.png";
  const std::string note = imported("imports/trip.md");
  // The comparison starts at the heading to leave out the time stamp. "./pics/../map.png" resolves
  // to the same map, and titles and fragments survive the change. "sea%20view.jpg" is decoded to
  // find the file, and its new target goes into angle brackets because of the blank. The
  // definition of [r] is rewritten too, while inline code, web addresses, anchors and files not
  // dropped stay as they were.
  EXPECT_EQ(note.substr(note.find("# Trip")),
            "# Trip\n\n![the map](" + map + " \"Map\")\n![again](" + map + ")\n"
            "[notes](notes.md#day-2) and [code](" + day + "-main.md)\n"
            "![far](<" + day + "-sea view.jpg>) [ref][r]\n\n"
            "![kept](elsewhere.png) [web](https://example.com/map.png) [top](#trip)\n"
            "`![](map.png)`\n\n[r]: " + map + "\n\n");
  // The text file that became a document links back to the note.
  EXPECT_NE(imported("imports/notes.md").find("See [the trip](trip.md)."), std::string::npos);
  // The picture from before the drop has not been overwritten.
  EXPECT_EQ(imported("imports/" + day + "-map.png"), "an earlier map");
}

// The map is already in the data directory under a dated name, yet the note keeps its old link:
// files of an earlier call are not considered.
TEST_F(ImportFilesTest, LinksOfSeparateDropsStayAsWritten) {
  source("trip/map.png", "png");
  ASSERT_TRUE(call_import({(src / "trip/map.png").string()}).ok);
  ASSERT_TRUE(call_import({source("trip/trip.md", "![](map.png)\n").string()}).ok);
  const std::string note = imported("imports/trip.md");
  // The first line break is the note's own, the second is added by the import.
  EXPECT_EQ(note.substr(note.find("![")), "![](map.png)\n\n");
}

// The default limit is 2048 KiB, 2097152 bytes, and is inclusive: a file of exactly that size
// passes and one byte more is refused.
TEST_F(ImportFilesTest, SizeLimit) {
  const fs::path at_limit = source("at-limit.bin", std::string(2097152, 'a'));
  const fs::path over = source("over.bin", std::string(2097153, 'a'));
  ImportAnswer answer = call_import({at_limit.string(), over.string()});
  ASSERT_TRUE(answer.ok);
  EXPECT_FALSE(answer.value["success"]);
  ASSERT_EQ(answer.value["imported"].size(), 1u);
  EXPECT_EQ(answer.value["imported"][0]["size"], 2097152);
  EXPECT_EQ(answer.value["errors"], Json::array({"File too large: 2097153 bytes (max 2097152 bytes)"}));
  EXPECT_EQ(commit_log(), "import: at-limit.bin");

  // The settings' limit applies, bounded to 500..20480 KiB.
  testing::write_file(dir / ".metadata/desktop_settings.toml", "autostart = false\nimport_file_size_limit_kb = 1\n");
  // The configured 1 KiB is raised to the minimum of 500 KiB, 512000 bytes, so 512001 is too
  // large. Under the default limit this file would have been accepted.
  answer = call_import({source("small.bin", std::string(512001, 'a')).string()});
  EXPECT_EQ(answer.value["errors"], Json::array({"File too large: 512001 bytes (max 512000 bytes)"}));
}

// Code that cannot be read still gets a note with a placeholder in its code block and no error,
// while an unreadable text file is reported and not imported.
TEST_F(ImportFilesTest, UnreadableCodeStillImports) {
  // File permissions do not stop root, so neither failure would occur.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path code = source("locked.rs", "fn main() {}");
  fs::permissions(code, fs::perms::none);
  const fs::path text = source("locked.txt", "words");
  fs::permissions(text, fs::perms::none);
  ImportAnswer answer = call_import({code.string(), text.string()});
  ASSERT_TRUE(answer.ok);
  EXPECT_NE(imported("imports/" + day + "-locked.md").find("```rs\n[binary or unreadable]\n```\n"), std::string::npos);
  EXPECT_EQ(answer.value["errors"], Json::array({"Failed to read file: Permission denied"}));
}

// Opening a pipe without a writer can block for good, and /dev/zero has no end, so both must be
// turned away before any reading starts. The wording shows the route taken: text and code are
// read, other kinds are copied.
TEST_F(ImportFilesTest, FifosAndDevicesAreAnsweredAtOnce) {
  fs::create_directories(src);
  testing::make_fifo(src / "pipe.txt");
  testing::make_fifo(src / "pipe.py");
  // The link has a picture's name but leads to a device, so the check has to look at the target.
  fs::create_symlink("/dev/zero", src / "zero.png");
  const std::pair<fs::path, const char*> cases[] = {
      {src / "pipe.txt", "Failed to read file: Not a file"},
      {src / "pipe.py", "Failed to read file: Not a file"},
      {"/dev/zero", "Failed to copy file: Not a file"},
      {src / "zero.png", "Failed to copy file: Not a file"},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    ImportAnswer answer =
        testing::returns_promptly(src / "pipe.txt", [&] { return call_import({path.string()}); });
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value["errors"], Json::array({error}));
  }
  // The folder may or may not have been created; what counts is that no partial copy or note is in
  // it.
  EXPECT_TRUE(!fs::exists(dir / "imports") || fs::is_empty(dir / "imports"));
}

// An empty list is a success and makes no commit.
TEST_F(ImportFilesTest, NothingToImport) {
  ImportAnswer answer = call_import({});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(json_text(answer.value), R"({"success":true,"imported":[],"errors":[]})");
  EXPECT_EQ(commit_log(), "");
}

// Uses a bare temporary home, because the fixture would set up the data directory. This failure
// concerns the whole command, so "ok" is false and the value is plain text, and the import must
// not create the directory itself.
TEST(ImportFilesNoDataDirTest, NotInitialized) {
  testing::TempHome home;
  testing::write_file(home.path() / "a.md", "a");
  ImportAnswer answer = call_import({(home.path() / "a.md").string()});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Penlore not initialized");
  EXPECT_FALSE(fs::exists(home.data_dir()));
}

TEST(ImportRulesTest, CategoriesAndSkippedFolders) {
  // Extensions are passed without their dot. Both an unlisted extension and an empty one count as
  // "Other".
  const std::pair<const char*, const char*> categories[] = {
      {"md", "Markdown"}, {"env", "Markdown"}, {"png", "Image"},  {"avif", "Image"}, {"xlsx", "Document"},
      {"tsv", "Document"}, {"json", "Code"},    {"svelte", "Code"}, {"gz", "Other"},  {"", "Other"},
  };
  for (const auto& [ext, name] : categories) EXPECT_STREQ(import_category_name(import_category(ext)), name) << ext;

  // Names that start with a dot are skipped, as are certain build and dependency folders.
  for (const char* skipped : {".git", ".idea", "node_modules", "build", ".svelte-kit", "coverage"}) {
    EXPECT_TRUE(is_skipped_import_entry(fs::path("/a") / skipped)) << skipped;
  }
  // Names are compared whole and by case, so "Build" and "node_modules2" are kept. A name that is
  // not valid UTF-8 must not be taken for a skipped one.
  for (const char* kept : {"Build", "src", "node_modules2", "\xFF"}) {
    EXPECT_FALSE(is_skipped_import_entry(fs::path("/a") / kept)) << kept;
  }
}

}  // namespace
}  // namespace penlore
