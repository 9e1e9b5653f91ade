/*
 * Exercises files that are opened from anywhere on disk and remembered in a JSON index inside the
 * drafts folder. Opening and saving record an entry, listing refreshes and merges the entries, and
 * importing copies a file into the drafts folder without recording it. The index on disk is the
 * state that the calls in a test share, so their order matters. A fixed clock supplies the opening
 * times and outside_file sets the modification times, which lets tests compare exact text. The
 * remaining tests cover refusals, classification, the command names and the file manager.
 */
#include "commands/editor/external_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "commands/editor/external_files_index.h"
#include "command_call.h"
#include "expect_error.h"
#include "fifo.h"
#include "lib/clock.h"
#include "lib/json.h"
#include "platform/desktop_services.h"
#include "sync/working_tree/kept_local_files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::expect_error;
using testing::TempHome;
using testing::write_file;

// 2024-03-05T09:07:02Z
const TimePoint kMorning = TimePoint(sys_seconds(seconds(1709629622)));

// GoogleTest builds a new fixture for each test, so each one starts with its own home and no
// index. The path helpers only compute names; they create nothing.
class ExternalFilesTest : public ::testing::Test {
 protected:
  fs::path index_file() const { return home.path() / ".penlore/editor-anonymous/external-files-index.json"; }
  fs::path drafts() const { return home.path() / ".penlore/editor-anonymous"; }
  // A file outside every root, modified at `modified`.
  fs::path outside_file(const std::string& name, TimePoint modified, const std::string& content = "text") {
    // The file is written first and its times are set afterwards, because a later write would
    // replace the modification time with the current one.
    const fs::path path = home.path() / "docs" / name;
    write_file(path, content);
    const auto since = duration_cast<nanoseconds>(modified.time_since_epoch());
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(duration_cast<seconds>(since).count());
    // The whole seconds went into tv_sec and the rest below one second goes here: kMorning plus
    // 250 ms gives 1709629622 and 250000000. The remainder of a time before 1970 would be
    // negative, which utimensat refuses, so `modified` must not be earlier.
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((since % seconds(1)).count());
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  TempHome home;
};

// The fraction grows in steps of three digits: none, three, six or nine. 250 ms fits in three and
// 250001 µs needs six, while 250000100 ns has a digit in the seventh place and so takes all nine.
// The zone is written as "+00:00", not "Z".
TEST(ExternalTimeText, WritesTheFewestFractionDigitsThatHoldTheTime) {
  struct Case {
    nanoseconds after;
    std::string text;
  } cases[] = {
      {nanoseconds(0), "2024-03-05T09:07:02+00:00"},
      {milliseconds(250), "2024-03-05T09:07:02.250+00:00"},
      {microseconds(250001), "2024-03-05T09:07:02.250001+00:00"},
      {nanoseconds(250000100), "2024-03-05T09:07:02.250000100+00:00"},
      {nanoseconds(999999999), "2024-03-05T09:07:02.999999999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(external_time_text(kMorning + c.after), c.text);
}

TEST_F(ExternalFilesTest, TheIndexFileHasItsExactLayout) {
  // There is no index yet, so clearing also has to create the file, and an empty list is written
  // as "[]" with no line end.
  ASSERT_TRUE(clear_external_files());
  EXPECT_EQ(testing::read_file(index_file()), "[]");
  // The quotes in the name show the escaping, and the quarter second shows which of the two times
  // comes from the file.
  const fs::path file = outside_file("a \"b\".md", kMorning + milliseconds(250));
  {
    // last_opened_at is taken from this clock and last_modified_at from the disk, so only the
    // latter carries ".250" in the expected text.
    FixedClock clock(kMorning);
    ASSERT_TRUE(open_external_file(file.string()));
  }
  const std::string path = fs::canonical(file).string();
  // Member order, two-space indentation and the missing final line end are all part of the
  // comparison. The stored path is the canonical one, so links on the way to the file don't show.
  EXPECT_EQ(testing::read_file(index_file()),
            "[\n"
            "  {\n"
            "    \"file_path\": \"" + fs::path(path).parent_path().string() + "/a \\\"b\\\".md\",\n"
            "    \"file_name\": \"a \\\"b\\\".md\",\n"
            "    \"parent_dir\": \"" + fs::path(path).parent_path().string() + "\",\n"
            "    \"exists\": true,\n"
            "    \"last_opened_at\": \"2024-03-05T09:07:02+00:00\",\n"
            "    \"last_modified_at\": \"2024-03-05T09:07:02.250+00:00\"\n"
            "  }\n"
            "]");
}

TEST_F(ExternalFilesTest, ReadingAcceptsEmptyFilesAndRefusesOtherShapes) {
  // A missing index loads as an empty list. Loading creates the drafts folder but not the index
  // file.
  auto empty = load_external_files_index();
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(drafts()));
  EXPECT_FALSE(fs::exists(index_file()));
  // The object is left open on purpose: a case either closes it with "}" or adds more members
  // first.
  const std::string entry = R"({"file_path": "/x/a.md", "file_name": "a.md", "parent_dir": "/x", )"
                            R"("exists": false, "last_opened_at": "t")";
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {" \n\t\n", true},
      {"[" + entry + "}]", true},
      {"[" + entry + R"(, "last_modified_at": null, "extra": 1}])", true},
      {"{}", false},
      {R"([{"file_path": "/x/a.md", "file_name": "a.md", "parent_dir": "/x", "last_opened_at": "t"}])", false},
      {"[" + entry + "}] x", false},
      {"[" + entry + R"(, "last_modified_at": 5}])", false},
      {"[\"/x/a.md\"]", false},
  };
  // A blank file counts as an empty list. `last_modified_at` may be absent or null but not a
  // number, unknown members are ignored, and a missing `exists` or text after the array makes the
  // whole index unreadable.
  for (const auto& c : cases) {
    write_file(index_file(), c.text);
    auto entries = load_external_files_index();
    if (c.valid) {
      EXPECT_TRUE(entries) << c.text << ": " << entries.error();
    } else {
      ASSERT_FALSE(entries) << c.text;
      // rfind with position 0 looks at the very start only, so this asks whether the error begins
      // with the path of the index.
      EXPECT_EQ(entries.error().rfind(index_file().string() + ": ", 0), 0u) << entries.error();
    }
  }
  // A missing modification time is written back as null; unknown members go.
  write_file(index_file(), "[" + entry + R"(, "extra": 1}])");
  // Loading and saving again brings the entry into the written form: the optional time gets its
  // null and the unknown member is lost.
  auto entries = load_external_files_index();
  ASSERT_TRUE(entries);
  ASSERT_TRUE(save_external_files_index(*entries));
  const std::string written = testing::read_file(index_file());
  EXPECT_NE(written.find("\"last_modified_at\": null"), std::string::npos);
  EXPECT_EQ(written.find("extra"), std::string::npos);
  // Clearing replaces a file that cannot be read.
  write_file(index_file(), "not json");
  // Listing reports the unreadable index instead of treating it as empty. Clearing succeeds on the
  // same text, so it can't depend on parsing what was there.
  EXPECT_FALSE(list_external_files());
  auto cleared = clear_external_files();
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->empty());
  EXPECT_EQ(testing::read_file(index_file()), "[]");
}

// Recording puts an entry at the front and trims the list from the back. The limit therefore holds
// only for lists built through this call.
TEST_F(ExternalFilesTest, RecordingKeepsTwoHundredEntriesNewestFirst) {
  std::vector<ExternalFileEntry> entries;
  // "/f0" goes in first and is pushed back by each later entry, so it ends up last, behind "/f199"
  // at the front. 200 entries just fill the list.
  for (int i = 0; i < 200; ++i) {
    record_external_file(entries, ExternalFileEntry{"/f" + std::to_string(i), "f", "/", true, "t", std::nullopt});
  }
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_EQ(entries.front().file_path, "/f199");
  EXPECT_EQ(entries.back().file_path, "/f0");
  // The path is already known, so the old entry is replaced and moved to the front. The count
  // stays at 200 and nothing falls off the end.
  record_external_file(entries, ExternalFileEntry{"/f50", "f", "/", true, "later", std::nullopt});
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_EQ(entries.front().last_opened_at, "later");
  // An unknown path would make 201 entries, so the last one, "/f0", is dropped and "/f1" becomes
  // the last.
  record_external_file(entries, ExternalFileEntry{"/new", "f", "/", true, "t", std::nullopt});
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_EQ(entries.front().file_path, "/new");
  EXPECT_EQ(entries.back().file_path, "/f1");
}

// An entry ranks by its modification time and falls back to the opening time only when it has
// none. That is why old.md comes last although it was opened yesterday: its file changed a year
// ago. The fraction counts too, so 08:00:00.5 comes before 08:00:00. The three entries that tie at
// a month ago are ordered by name, then by path.
TEST_F(ExternalFilesTest, ListingOrdersByActivityThenNameThenPath) {
  const std::string year_ago = "2023-03-05T09:00:00+00:00", month_ago = "2024-02-05T09:00:00+00:00",
                    yesterday = "2024-03-04T09:00:00+00:00", hour_ago = "2024-03-05T08:00:00+00:00";
  auto entry = [](std::string path, std::string name, std::string opened, std::optional<std::string> modified) {
    return ExternalFileEntry{std::move(path), std::move(name), "/gone", false, std::move(opened), std::move(modified)};
  };
  std::vector<ExternalFileEntry> entries = {
      entry("/gone/old.md", "old.md", yesterday, year_ago),
      entry("/gone/b/same.md", "same.md", month_ago, std::nullopt),
      entry("/gone/fresh.md", "fresh.md", month_ago, hour_ago),
      entry("/gone/a/same.md", "same.md", month_ago, std::nullopt),
      entry("/gone/missing.md", "missing.md", yesterday, std::nullopt),
      entry("/gone/fraction.md", "fraction.md", "x", "2024-03-05T08:00:00.5+00:00"),
      entry("/gone/a.md", "a.md", month_ago, std::nullopt),
  };
  // b/same.md stands before a/same.md in the input. A stable sort would keep them so on a tie, so
  // the expected order proves that the path is compared.
  std::stable_sort(entries.begin(), entries.end(), listed_before);
  std::vector<std::string> order;
  for (const auto& e : entries) order.push_back(e.file_path);
  EXPECT_EQ(order, (std::vector<std::string>{"/gone/fraction.md", "/gone/fresh.md", "/gone/missing.md",
                                             "/gone/a.md", "/gone/a/same.md", "/gone/b/same.md",
                                             "/gone/old.md"}));
}

TEST_F(ExternalFilesTest, OpeningSavingAndListingKeepOneEntryPerFile) {
  // Both files are older than the clock used below, so a changed modification time can only come
  // from a save.
  const fs::path a = outside_file("a.md", kMorning - hours(2), "# A\n");
  const fs::path b = outside_file("b.txt", kMorning - hours(1));
  {
    FixedClock clock(kMorning);
    auto opened = open_external_file(" " + a.string() + "\n");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->content, "# A\n");
    EXPECT_EQ(opened->entry.last_opened_at, "2024-03-05T09:07:02+00:00");
  }
  {
    FixedClock clock(kMorning + minutes(5));
    // This file was never opened. Saving records it all the same, with the clock's time as its
    // opening time: 09:07:02 plus five minutes.
    auto saved = save_external_file(b.string(), "new b");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->message, "File saved");
    EXPECT_EQ(saved->entry.last_opened_at, "2024-03-05T09:12:02+00:00");
    EXPECT_EQ(testing::read_file(b), "new b");
  }
  {
    FixedClock clock(kMorning + minutes(10));
    auto saved = save_external_file(a.string(), "# A, saved");
    ASSERT_TRUE(saved) << saved.error();
    // For a file already in the index, a save keeps the earlier opening time, although the clock
    // now stands at 09:17:02.
    EXPECT_EQ(saved->entry.last_opened_at, "2024-03-05T09:07:02+00:00");
    // The save writes at the real time, not at the fixed one, so only a lower bound can be tested.
    // Comparing text works because both start with the year and share one format, and a missing
    // time becomes "", which fails the check.
    EXPECT_GT(saved->entry.last_modified_at.value_or(""), "2024-03-05T09:07:02+00:00");
  }
  auto index = load_external_files_index();
  ASSERT_TRUE(index);
  ASSERT_EQ(index->size(), 2u);
  EXPECT_EQ((*index)[0].file_path, fs::canonical(a).string());

  // A second spelling of `a` through a link, written by hand, and a file
  // that has gone.
  fs::create_directory_symlink(home.path() / "docs", home.path() / "linked");
  // The index now holds two entries that lead to one file. Listing has to merge them, which is why
  // three of the four entries remain below.
  index->push_back(external_file_entry_for(home.path() / "linked/a.md", "z"));
  const fs::path gone = outside_file("gone.md", kMorning);
  // The entry is made while the file still exists, so the index says it exists with a modification
  // time. After the removal below, listing must correct both.
  index->push_back(external_file_entry_for(fs::canonical(gone), "2024-03-05T00:00:00+00:00"));
  fs::remove(gone);
  ASSERT_TRUE(save_external_files_index(*index));
  auto listed = list_external_files();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  // fs::canonical would throw for the missing file, so the folder is resolved and the name added.
  // With its modification time gone the entry ranks by its opening at midnight, which puts it
  // last.
  EXPECT_EQ(listed->back().file_path, fs::canonical(home.path() / "docs").string() + "/gone.md");
  EXPECT_FALSE(listed->back().exists);
  EXPECT_FALSE(listed->back().last_modified_at);
  // Listing also saves what it returns, so the merged entry is gone from the file on disk as well.
  EXPECT_EQ(load_external_files_index()->size(), 3u);

  auto removed = remove_external_file(" " + fs::canonical(a).string() + " ");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->size(), 2u);
  // Removal trims the path but compares it with the stored text and doesn't follow the link.
  // "linked/b.txt" leads to a recorded file and still matches nothing; that counts as success and
  // returns the full list.
  auto unchanged = remove_external_file((home.path() / "linked/b.txt").string());
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->size(), 2u);
}

TEST_F(ExternalFilesTest, RefusesWhatIsNotAnEditableRegularFile) {
  // The pipe and the folder have an editable extension, so only a look at the file type can refuse
  // them. Opening a pipe that has no writer blocks, hence the returns_promptly wrapper around the
  // calls.
  const fs::path fifo = home.path() / "pipe.md";
  testing::make_fifo(fifo);
  write_file(home.path() / "data.json", "{}");
  fs::create_directories(home.path() / "folder.md");
  write_file(home.path() / "big.md", "");
  // 9 * 1048576 bytes is over the 8 MB limit; growing the file avoids building the content in
  // memory.
  fs::resize_file(home.path() / "big.md", 9 * 1048576);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo.string(), "Not a file"},
      {"/dev/zero", "Not a file"},
      {(home.path() / "folder.md").string(), "Not a file"},
      {(home.path() / "missing.md").string(), "No such file or directory"},
      {(home.path() / "data.json").string(), "Unsupported file type"},
  };
  for (const auto& c : cases) {
    expect_error(testing::returns_promptly(fifo, [&] { return open_external_file(c.path); }), c.error);
    // Saving must refuse the same paths with the same errors as opening. In particular it doesn't
    // create a missing file.
    expect_error(testing::returns_promptly(fifo, [&] { return save_external_file(c.path, "x"); }), c.error);
  }
  expect_error(testing::returns_promptly(fifo, [&] { return classify_external_open_target(home.data_dir(), fifo.string()); }),
               "Not a file");
  expect_error(testing::returns_promptly(fifo, [&] { return import_external_file_to_anonymous(fifo.string()); }),
               "Not a file");
  // Reading /dev/zero never comes to an end, so the type has to be checked before any content is
  // read.
  expect_error(import_external_file_to_anonymous("/dev/zero"), "Not a file");
  expect_error(open_external_file((home.path() / "big.md").string()),
               "File too large to preview (9 MB; max 8 MB). Open in an external editor.");
  EXPECT_FALSE(fs::exists(index_file()));
  // The drafts folder may have been created by a refused call but must hold nothing. Its existence
  // is tested first because fs::is_empty throws on a missing path.
  EXPECT_TRUE(!fs::exists(drafts()) || fs::is_empty(drafts()));
}

// The index is written by every opening and saving: as a link that leads
// out of the drafts folder, or with a second name, it is refused, and the
// file outside stays as it was.
TEST_F(ExternalFilesTest, AnIndexThatLeadsOutOrHasASecondNameIsRefused) {
  const fs::path outside = home.path() / "outside.json";
  write_file(outside, "[]");
  write_file(home.path() / "a.md", "x");
  fs::create_directories(drafts());
  // From here the index path is a symbolic link to a readable list, so the refusal comes from
  // where it leads and not from its content.
  fs::create_symlink(outside, index_file());
  const std::string refused = index_file().string() + ": ";
  expect_error(list_external_files(), refused + "Path escapes editor root");
  expect_error(clear_external_files(), refused + "Path escapes editor root");
  // The file itself could be opened, but an opening must also be recorded, so a refused index
  // makes the whole call fail.
  expect_error(open_external_file((home.path() / "a.md").string()), refused + "Path escapes editor root");
  fs::remove(index_file());
  // A hard link has no target path that could be checked against the folder. The link count of two
  // is the only sign that the content has a name elsewhere.
  fs::create_hard_link(outside, index_file());
  expect_error(clear_external_files(), refused + "File has more than one hard link");
  expect_error(list_external_files(), refused + "File has more than one hard link");
  EXPECT_EQ(testing::read_file(outside), "[]");
  fs::remove(index_file());
  write_file(outside, "[1]");
  fs::remove_all(drafts());
  // Now the drafts folder itself is the link. The error names the folder and not the index,
  // because the check already fails there.
  fs::create_directory_symlink(home.path(), drafts());
  expect_error(clear_external_files(), drafts().string() + ": Path escapes editor root");
  EXPECT_EQ(testing::read_file(outside), "[1]");
}

// A sync's pull links the local-only files into .git while it runs; a file
// opened meanwhile is recorded all the same, and the index stays the same
// file.
TEST_F(ExternalFilesTest, AFileOpenedWhileAPullKeepsTheIndexIsRecorded) {
  const fs::path repo = home.path() / ".penlore";
  // The kept files are linked into .git, so the folder has to exist before keep_local_files runs.
  fs::create_directories(repo / ".git");
  const fs::path first = outside_file("first.md", kMorning);
  // Modified one second after the first file, so it is listed first.
  const fs::path second = outside_file("second.md", kMorning + seconds(1));
  ASSERT_TRUE(open_external_file(first.string()));
  {
    // While `kept` lives, the index has a second name, which otherwise gets it refused as having
    // more than one hard link. Opening and listing must accept this one case. The single kept file
    // is the index, the only local file here.
    const KeptLocalFiles kept = keep_local_files(repo);
    ASSERT_EQ(kept.files.size(), 1u);
    ASSERT_TRUE(open_external_file(second.string()));
    auto listed = list_external_files();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].file_name, "second.md");
    EXPECT_EQ((*listed)[1].file_name, "first.md");
  }
  struct stat info;
  ASSERT_EQ(::stat(index_file().c_str(), &info), 0);
  // `kept` is gone at the end of the block and took the extra name with it. A count left at two
  // would make later calls refuse the index.
  EXPECT_EQ(info.st_nlink, 1u);
  auto listed = list_external_files();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
}

// A file in a known folder of the data directory is "sync". Otherwise an editable extension makes
// it "external-file", even inside an editor root, as CLAUDE.md shows. Other types are "editor"
// inside a root and "unsupported" elsewhere. top.md lies in the data directory but in no page
// folder, so its extension decides.
TEST_F(ExternalFilesTest, ClassifiesByDataDirectoryExtensionAndEditorRoot) {
  fs::create_directories(home.path() / ".claude");
  fs::create_directories(home.path() / ".codex");
  write_file(home.data_dir() / "notes/manual/n.md", "");
  write_file(home.data_dir() / "top.md", "");
  write_file(home.path() / ".claude/settings.json", "{}");
  write_file(home.path() / ".claude/CLAUDE.md", "");
  write_file(home.path() / ".codex/config.json", "{}");
  write_file(drafts() / "picture.png", "");
  write_file(home.path() / "Desktop/picture.png", "");
  struct Case {
    fs::path file;
    std::string kind;
    std::optional<std::string> page, root, rel_path;
  } cases[] = {
      {home.data_dir() / "notes/manual/n.md", "sync", "notes", std::nullopt, "notes/manual/n.md"},
      {home.data_dir() / "top.md", "external-file", "external-files", std::nullopt, std::nullopt},
      {home.path() / ".claude/settings.json", "editor", "editor-home", "claude", "settings.json"},
      {home.path() / ".claude/CLAUDE.md", "external-file", "external-files", std::nullopt, std::nullopt},
      {home.path() / ".codex/config.json", "editor", "editor-home", "codex", "config.json"},
      {drafts() / "picture.png", "editor", "editor-home", "anonymous", "picture.png"},
      {home.path() / "Desktop/picture.png", "unsupported", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto target = classify_external_open_target(home.data_dir(), c.file.string());
    ASSERT_TRUE(target) << c.file << ": " << target.error();
    EXPECT_EQ(target->kind, c.kind) << c.file;
    // The optionals are compared whole: where the table has nullopt, an empty string would fail.
    EXPECT_EQ(target->page, c.page) << c.file;
    EXPECT_EQ(target->root, c.root) << c.file;
    EXPECT_EQ(target->rel_path, c.rel_path) << c.file;
    EXPECT_EQ(target->file_path, fs::canonical(c.file).string());
  }
}

// The page's view of the commands: the argument key is "filePath", while the members of the result
// use underscores. Changing either spelling breaks the page even if the functions still work.
TEST_F(ExternalFilesTest, ThePageCallsTheCommandsByTheirKeys) {
  const fs::path file = outside_file("a.md", kMorning, "# A");
  const Json opened = testing::command_result("open_external_file", {{"filePath", file.string()}});
  EXPECT_EQ(opened["content"], "# A");
  EXPECT_EQ(opened["entry"]["file_path"], fs::canonical(file).string());
  const Json target = testing::command_result("classify_external_open_target", {{"filePath", file.string()}});
  // Absent values are written as null instead of being left out, so the page finds all five
  // members for each kind of target.
  EXPECT_EQ(json_text(target), R"({"kind":"external-file","page":"external-files","root":null,"rel_path":null,)"
                               R"("file_path":")" + fs::canonical(file).string() + R"("})");
  EXPECT_EQ(testing::command_result("list_external_files").size(), 1u);
  EXPECT_EQ(json_text(testing::command_result("clear_external_files")), "[]");
  const Json imported = testing::command_result("import_external_file_to_anonymous", {{"filePath", file.string()}});
  EXPECT_EQ(json_text(imported), R"({"rel_path":"a.md","message":"Imported to anonymous drafts"})");
  // Leaving out an argument is an error that names the missing key. The last check shows that the
  // file was not emptied by such a call.
  EXPECT_NE(testing::command_error("save_external_file", {{"filePath", file.string()}}).find("content"),
            std::string::npos);
  EXPECT_EQ(testing::read_file(file), "# A");
}

// Each character outside the safe set becomes one "_", counted by character and not by byte: the
// two-byte "é" gives a single one. Underscores are then trimmed from the ends before dots. So
// "_.x._" goes to ".x." and on to "x", while "._x_." loses only its dots and stays "_x_". If
// nothing is left, as with two Chinese characters, the name is "file".
TEST(SanitizeImportStem, KeepsSafeAsciiAndTrimsTheEdges) {
  struct Case {
    std::string stem, sanitized;
  } cases[] = {
      {"Meeting notes (June)", "Meeting_notes__June"},
      {"__a__", "a"},
      {"..x..", "x"},
      {"_.x._", "x"},
      {"._x_.", "_x_"},
      {"", "file"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "file"},
      {"r\xC3\xA9sum\xC3\xA9-v2.1", "r_sum_-v2.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_import_stem(c.stem), c.sanitized) << c.stem;
}

// The stem is sanitized and the extension is lowercased. The same source imported again gets "-2"
// and then "-3" before the extension. ".bashrc" is all stem and loses its leading dot, and the
// bare dot at the end of "ends in dot." is dropped.
TEST_F(ExternalFilesTest, ImportsUnderTheFirstFreeSanitizedName) {
  struct Case {
    std::string source, imported;
  } cases[] = {
      {"Meeting notes (June).MD", "Meeting_notes__June.md"},
      {"Meeting notes (June).MD", "Meeting_notes__June-2.md"},
      {"Meeting notes (June).MD", "Meeting_notes__June-3.md"},
      {"\xE4\xB8\xAD\xE6\x96\x87.txt", "file.txt"},
      {".bashrc", "bashrc"},
      {"archive.tar.GZ", "archive.tar.gz"},
      {"ends in dot.", "ends_in_dot"},
  };
  // The drafts folder is kept between cases, which is what makes the repeated names collide.
  for (const auto& c : cases) {
    const fs::path source = home.path() / "in" / c.source;
    write_file(source, "content of " + c.source);
    auto imported = import_external_file_to_anonymous(source.string());
    ASSERT_TRUE(imported) << c.source << ": " << imported.error();
    EXPECT_EQ(imported->rel_path, c.imported);
    EXPECT_EQ(imported->message, "Imported to anonymous drafts");
    EXPECT_EQ(testing::read_file(drafts() / c.imported), "content of " + c.source);
  }
  EXPECT_FALSE(fs::exists(index_file()));
}

TEST_F(ExternalFilesTest, ImportNeverWritesThroughALinkAtAFreeName) {
  fs::create_directories(drafts());
  fs::create_directories(home.path() / "outside");
  // The target doesn't exist, so a plain existence check, which follows links, would call
  // "note.md" free. Writing there would then create outside/x.md. The link has to count as a taken
  // name, which gives "note-2.md".
  fs::create_symlink(home.path() / "outside/x.md", drafts() / "note.md");
  write_file(home.path() / "in/note.md", "copied");
  auto imported = import_external_file_to_anonymous((home.path() / "in/note.md").string());
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(imported->rel_path, "note-2.md");
  EXPECT_TRUE(fs::is_empty(home.path() / "outside"));
}

// Stands in for the desktop and notes each path it is asked to reveal. The path is stored before
// the result is chosen, so a call that fails is noted too.
class RecordingOpener : public Opener {
 public:
  Status open_url(const std::string&) override { return ok_status(); }
  Status open_path(const std::string&) override { return ok_status(); }
  Status reveal(const std::string& path) override {
    revealed.push_back(path);
    return path == "/fails" ? Status(make_error("no file manager")) : ok_status();
  }
  std::vector<std::string> revealed;
};

TEST(RevealExternalFile, HandsTheTrimmedPathToTheFileManager) {
  // Has to run before an opener is set: without one, the call reports an error.
  expect_error(reveal_external_file_in_finder("/x"), "Showing files in the file manager is not available");
  RecordingOpener opener;
  // Only the address of the local opener is handed over, so the services must be reset before it
  // goes out of scope. The checks in between are EXPECTs, which don't leave the test early and
  // skip the reset.
  set_desktop_services(DesktopServices{nullptr, nullptr, &opener});
  EXPECT_TRUE(reveal_external_file_in_finder(" /no/such/file.md\n"));
  expect_error(reveal_external_file_in_finder("/fails"), "no file manager");
  set_desktop_services(DesktopServices{});
  // The first path doesn't exist and was still passed on, so revealing doesn't look at the disk
  // itself. Only the surrounding whitespace is removed.
  EXPECT_EQ(opener.revealed, (std::vector<std::string>{"/no/such/file.md", "/fails"}));
}

}  // namespace
}  // namespace penlore
