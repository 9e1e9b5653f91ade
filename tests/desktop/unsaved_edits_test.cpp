// The window's unsaved edits kept in the data directory: what the page hands
// over is what the next start reads back, an empty set leaves no file, the
// file is the owner's alone; a damaged store is moved aside and said, never
// deleted, and one with edits it cannot read offers the others and sets
// those aside; a link at its name is replaced, never written through; an
// edit too large for the page is set aside in a file of its own, which can
// be opened elsewhere or saved as a note.
#include "commands/app/unsaved_edits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/command_rows.h"
#include "expect_error.h"
#include "git_fixtures.h"
#include "lib/dispatcher.h"
#include "lib/thread_guard.h"
#include "platform/desktop_services.h"
#include "storage/files/files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::expect_error;
using testing::read_file;
using testing::write_file;

constexpr std::uint64_t kLargest = 64;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

class UnsavedEditsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(create_layout(root)); }

  // One command through the dispatcher, as the page sends it.
  std::pair<bool, Json> run(const std::string& name, Json args) {
    CommandRequest request;
    request.name = name;
    request.args = std::move(args);
    std::pair<bool, Json> answer;
    invoke_command(std::move(request), [&](bool ok, Json value) { answer = {ok, std::move(value)}; });
    EXPECT_TRUE(wait_for_background_work(std::chrono::seconds(60)));
    return answer;
  }

  KeptEdits read(std::uint64_t largest = kLargest) {
    auto kept = kept_unsaved_edits(root, largest);
    EXPECT_TRUE(kept) << kept.error();
    return kept ? *kept : KeptEdits{};
  }

  testing::TempHome home;
  const fs::path root = home.data_dir();
  const fs::path store = unsaved_edits_path(root);
};

TEST_F(UnsavedEditsTest, KeepsWhatThePageSendsForTheNextStart) {
  write_file(root / "notes/manual/Saved.md", "saved since");
  const Json edits = Json::array({
      {{"filePath", "notes/manual/Plan.md"}, {"content", "mine ✍"}, {"startContent", "before"}},
      {{"filePath", "/home/someone/todo.txt"}, {"content", "outside"}},
      {{"filePath", "notes/manual/Saved.md"}, {"content", "saved since"}, {"startContent", "s"}},
  });
  auto kept = run("keep_unsaved_edits", {{"edits", edits}});
  ASSERT_TRUE(kept.first) << kept.second.dump();
  EXPECT_EQ(kept.second, Json::array());
  EXPECT_EQ(mode_of(store) & 0777, 0600u) << "the user's text, the owner's alone";

  auto answer = run("kept_unsaved_edits", {{"largest", kLargest}});
  ASSERT_TRUE(answer.first) << answer.second.dump();
  EXPECT_EQ(
      answer.second,
      Json::parse(
          R"({"edits":[
    {"file_path":"notes/manual/Plan.md","absolute_path":")" +
          (root / "notes/manual/Plan.md").string() +
          R"(","content":"mine ✍","start_content":"before","set_aside":null,"set_aside_path":null,"size":8,"saved":false,"new_note_beside":true},
    {"file_path":"/home/someone/todo.txt","absolute_path":"/home/someone/todo.txt","content":"outside","start_content":"","set_aside":null,"set_aside_path":null,"size":7,"saved":false,"new_note_beside":false},
    {"file_path":"notes/manual/Saved.md","absolute_path":")" +
          (root / "notes/manual/Saved.md").string() +
          R"(","content":"saved since","start_content":"s","set_aside":null,"set_aside_path":null,"size":11,"saved":true,"new_note_beside":true}
  ],"notices":[]})"));

  // The next set replaces the whole; none removes the file.
  ASSERT_TRUE(keep_unsaved_edits(root, {{"notes/a.md", "only this", "a", std::nullopt}}));
  const KeptEdits one = read();
  ASSERT_EQ(one.edits.size(), 1u);
  EXPECT_EQ(one.edits[0].content, "only this");
  ASSERT_TRUE(keep_unsaved_edits(root, {}));
  EXPECT_FALSE(fs::exists(store));
  EXPECT_TRUE(read().edits.empty());
  EXPECT_TRUE(keep_unsaved_edits(root, {})) << "nothing to remove is no failure";
}

TEST_F(UnsavedEditsTest, RefusesMalformedEdits) {
  const std::pair<Json, const char*> refused[] = {
      {Json::object(),
       "invalid args `edits` for command `keep_unsaved_edits`: command keep_unsaved_edits missing "
       "required key edits"},
      {{{"edits", "x"}},
       R"(invalid args `edits` for command `keep_unsaved_edits`: invalid type: string "x", expected a sequence)"},
      {{{"edits", Json::array({{{"content", "x"}}})}},
       "invalid args `edits` for command `keep_unsaved_edits`: missing field `filePath`"},
      {{{"edits", Json::array({{{"filePath", "a.md"}, {"content", ""}, {"setAside", "../x"}}})}},
       "invalid args `edits` for command `keep_unsaved_edits`: invalid set-aside edit `../x`"},
  };
  for (const auto& [args, error] : refused) {
    auto answer = run("keep_unsaved_edits", args);
    EXPECT_FALSE(answer.first) << args.dump();
    EXPECT_EQ(answer.second, error) << args.dump();
  }
}

TEST_F(UnsavedEditsTest, MovesADamagedStoreAsideAndSaysWhereAndWhy) {
  // A store cut in the middle of a draft (a disk that filled up, a copy
  // broken off), and other files that hold no kept edits.
  const std::string cut =
      R"({"edits":[{"filePath":"notes/manual/Plan.md","content":"the draft that was typed)";
  const std::pair<std::string, std::string> damaged[] = {
      {cut, "cut_short"},
      {R"({"edits":[{"filePath":"a.md","content":"x"},)", "cut_short"},
      {"not json", "not_json"},
      {R"({"edits":[]} and more)", "not_json"},
      {" \n", "empty"},
      {R"({"edits":{}})", "no_edit_list"},
      {R"({"other":[]})", "no_edit_list"},
  };
  int n = 0;
  for (const auto& [text, reason] : damaged) {
    SCOPED_TRACE(text);
    write_file(store, text);
    const KeptEdits kept = read();
    const std::string aside =
        ++n == 1 ? std::string(".metadata/unsaved_edits-unreadable.json")
                 : ".metadata/unsaved_edits-unreadable-" + std::to_string(n) + ".json";
    EXPECT_TRUE(kept.edits.empty());
    ASSERT_EQ(kept.notices.size(), 1u);
    const KeptEditsNotice& notice = kept.notices[0];
    EXPECT_EQ(notice.kind, "moved_aside");
    EXPECT_EQ(notice.file, ".metadata/unsaved_edits.json");
    EXPECT_EQ(notice.aside, aside);
    EXPECT_EQ(notice.reason, reason);
    EXPECT_EQ(notice.texts, "");
    EXPECT_EQ(read_file(root / aside), text) << "kept beside, as it was";
    EXPECT_FALSE(fs::exists(store));
    // The page's first set after that is kept as ever; the one aside stays.
    ASSERT_TRUE(keep_unsaved_edits(root, {}));
    EXPECT_EQ(read_file(root / aside), text);
  }
  EXPECT_EQ(read_file(root / ".metadata/unsaved_edits-unreadable.json"), cut);

  // The texts set aside that the damaged store may have named stay, and it says where.
  write_file(set_aside_edits_folder(root) / "Big.md", "a large edit");
  write_file(store, "cut");
  const KeptEdits beside = read();
  ASSERT_EQ(beside.notices.size(), 1u);
  EXPECT_EQ(beside.notices[0].texts, ".metadata/unsaved_edits");
  ASSERT_TRUE(keep_unsaved_edits(root, {}));
  EXPECT_EQ(read_file(set_aside_edits_folder(root) / "Big.md"), "a large edit");

  // Anything else at the name (a folder) goes aside the same way.
  fs::create_directories(store / "inside");
  const KeptEdits folder = read();
  ASSERT_EQ(folder.notices.size(), 1u);
  EXPECT_EQ(folder.notices[0].reason, "unreadable");
  EXPECT_EQ(folder.notices[0].detail, "Not a file");
  EXPECT_TRUE(fs::is_directory(root / ".metadata/unsaved_edits-unreadable-9.json/inside"));
}

TEST_F(UnsavedEditsTest, ReadsTheStoreEditByEditAndSetsAsideWhatItCannotRead) {
  const Json good = {{"filePath", "notes/manual/Plan.md"}, {"content", "the readable draft"}};
  const Json unreadable = Json::array({
      {{"filePath", 5}, {"content", "a draft under a number for a name"}},
      {{"filePath", "notes/manual/No text.md"}},
      {{"filePath", "notes/manual/Big.md"}, {"content", ""}, {"setAside", "../elsewhere.md"}},
  });
  write_file(store, Json{{"edits", {unreadable[0], good, unreadable[1], unreadable[2]}}}.dump());

  const KeptEdits kept = read();
  ASSERT_EQ(kept.edits.size(), 1u);
  EXPECT_EQ(kept.edits[0].content, "the readable draft");
  ASSERT_EQ(kept.notices.size(), 1u);
  const KeptEditsNotice& notice = kept.notices[0];
  EXPECT_EQ(notice.kind, "edits_set_aside");
  EXPECT_EQ(notice.file, ".metadata/unsaved_edits.json");
  EXPECT_EQ(notice.aside, ".metadata/unsaved_edits-unreadable.json");
  EXPECT_EQ(notice.kept, 1u);
  EXPECT_EQ(notice.set_aside, 3u);
  EXPECT_EQ(
      notice.detail,
      "edit 1: invalid type: integer `5`, expected a string; edit 3: missing field `content`; "
      "edit 4: invalid set-aside edit `../elsewhere.md`");
  const fs::path aside = root / notice.aside;
  EXPECT_EQ(Json::parse(read_file(aside)), Json({{"edits", unreadable}})) << "as they were";
  EXPECT_EQ(mode_of(aside) & 0777, 0600u);

  // The store keeps the readable one, and says nothing more the next time.
  const KeptEdits again = read();
  ASSERT_EQ(again.edits.size(), 1u);
  EXPECT_EQ(again.edits[0].content, "the readable draft");
  EXPECT_TRUE(again.notices.empty());
  EXPECT_EQ(Json::parse(read_file(aside)), Json({{"edits", unreadable}}));

  // None readable: the store goes, what it held is aside.
  write_file(store, Json{{"edits", {unreadable[0]}}}.dump());
  const KeptEdits none = read();
  EXPECT_TRUE(none.edits.empty());
  ASSERT_EQ(none.notices.size(), 1u);
  EXPECT_EQ(none.notices[0].kept, 0u);
  EXPECT_EQ(none.notices[0].aside, ".metadata/unsaved_edits-unreadable-2.json");
  EXPECT_FALSE(fs::exists(store));
}

TEST_F(UnsavedEditsTest, ReplacesALinkAtTheStoresNameAndNeverWritesThroughIt) {
  const fs::path elsewhere = home.path() / "elsewhere";
  const std::string their_text =
      R"({"edits":[{"filePath":"notes/manual/Plan.md","content":"written through the link"}]})";
  write_file(elsewhere / "kept.json", their_text);

  // A link to kept edits: they are offered, and the store becomes a file of its own.
  fs::create_symlink(elsewhere / "kept.json", store);
  const KeptEdits through = read();
  ASSERT_EQ(through.edits.size(), 1u);
  EXPECT_EQ(through.edits[0].content, "written through the link");
  ASSERT_EQ(through.notices.size(), 1u);
  EXPECT_EQ(through.notices[0].kind, "link_replaced");
  EXPECT_EQ(through.notices[0].file, ".metadata/unsaved_edits.json");
  EXPECT_EQ(through.notices[0].target, (elsewhere / "kept.json").string());
  EXPECT_EQ(mode_of(store) & (S_IFMT | 0777), S_IFREG | 0600u);
  EXPECT_EQ(read_file(elsewhere / "kept.json"), their_text) << "left as it is";
  EXPECT_EQ(read().edits.size(), 1u);

  // A link to nothing (a folder gone): the link goes, no edit is lost.
  fs::remove(store);
  fs::create_symlink(elsewhere / "gone/kept.json", store);
  const KeptEdits dangling = read();
  EXPECT_TRUE(dangling.edits.empty());
  ASSERT_EQ(dangling.notices.size(), 1u);
  EXPECT_EQ(dangling.notices[0].kind, "link_removed");
  EXPECT_EQ(dangling.notices[0].target, (elsewhere / "gone/kept.json").string());
  EXPECT_EQ(dangling.notices[0].reason, "unreadable");
  EXPECT_EQ(dangling.notices[0].detail, "No such file or directory");
  EXPECT_FALSE(fs::exists(fs::symlink_status(store)));

  // A link put there while the program runs: the next set replaces it.
  fs::create_symlink(elsewhere / "kept.json", store);
  auto kept = keep_unsaved_edits(root, {{"notes/a.md", "a later edit", "a", std::nullopt}});
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].kind, "link_replaced");
  EXPECT_EQ(mode_of(store) & (S_IFMT | 0777), S_IFREG | 0600u);
  EXPECT_EQ(read_file(elsewhere / "kept.json"), their_text);
  ASSERT_EQ(read().edits.size(), 1u);
  EXPECT_EQ(read().edits[0].content, "a later edit");
}

class RecordingOpener : public Opener {
 public:
  Status open_url(const std::string&) override { return ok_status(); }
  Status open_path(const std::string& path) override {
    opened.push_back(path);
    return ok_status();
  }
  Status reveal(const std::string&) override { return ok_status(); }
  std::vector<std::string> opened;
};

TEST_F(UnsavedEditsTest, SetsAnEditTooLargeForThePageAsideInAFileOfItsOwn) {
  const std::string large(kLargest + 1, 'x');
  write_file(root / "notes/manual/Big.md", "the note");
  ASSERT_TRUE(keep_unsaved_edits(root, {{"notes/manual/Big.md", large, "the note", std::nullopt},
                                        {"notes/manual/Small.md", "small", "", std::nullopt}}));

  const KeptEdits kept = read();
  ASSERT_EQ(kept.edits.size(), 2u);
  const KeptEdit& big = kept.edits[0];
  const fs::path file = set_aside_edits_folder(root) / "Big.md";
  EXPECT_EQ(big.content, "") << "never sent to the page";
  EXPECT_EQ(big.start_content, "");
  EXPECT_EQ(big.size, large.size());
  EXPECT_EQ(big.set_aside, "Big.md");
  EXPECT_EQ(big.set_aside_path, ".metadata/unsaved_edits/Big.md");
  EXPECT_FALSE(big.saved);
  EXPECT_EQ(kept.edits[1].content, "small");
  EXPECT_EQ(read_file(file), large);
  EXPECT_EQ(mode_of(file) & 0777, 0600u);
  EXPECT_EQ(mode_of(set_aside_edits_folder(root)) & 0777, 0700u);
  EXPECT_EQ(read_file(store).find(large), std::string::npos) << "the store names the file instead";

  // Read again (a start that ended before the page wrote): the same file.
  const KeptEdits again = read();
  ASSERT_EQ(again.edits.size(), 2u);
  EXPECT_EQ(again.edits[0].set_aside, "Big.md");
  EXPECT_EQ(
      std::distance(fs::directory_iterator(set_aside_edits_folder(root)), fs::directory_iterator()),
      1);

  // Opened with the desktop's program for it, by its name only.
  RecordingOpener opener;
  set_desktop_services(DesktopServices{nullptr, nullptr, &opener});
  EXPECT_TRUE(open_set_aside_edit(root, "Big.md"));
  expect_error(open_set_aside_edit(root, "../unsaved_edits.json"),
               "Not a set-aside edit: ../unsaved_edits.json");
  set_desktop_services(DesktopServices{});
  EXPECT_EQ(opener.opened, std::vector<std::string>{file.string()});

  // A set without it leaves its file (a damaged store may have named it);
  // the user's drop removes it.
  ASSERT_TRUE(keep_unsaved_edits(root, {{"notes/manual/Small.md", "small", "", std::nullopt}}));
  EXPECT_EQ(read_file(file), large);
  auto dropped = run("drop_set_aside_edit", {{"name", "Big.md"}});
  ASSERT_TRUE(dropped.first) << dropped.second.dump();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UnsavedEditsTest, SavesASetAsideEditAsANewNoteBesideItsNote) {
  auto emitter = std::make_shared<RecordingEmitter>();
  set_app_handle(emitter);
  testing::write_git_identity(home.path());
  ASSERT_EQ(testing::run_shell("git init -q -b main " + testing::sh_quote(root)), 0);
  const std::string large(kLargest * 2, 'y');
  write_file(root / "notes/manual/Big.md", "the note");
  ASSERT_TRUE(keep_unsaved_edits(root, {{"notes/manual/Big.md", large, "the note", std::nullopt},
                                        {"/outside/Todo.txt", large + "z", "", std::nullopt}}));
  const KeptEdits kept = read();
  ASSERT_EQ(kept.edits.size(), 2u);

  auto saved =
      run("save_set_aside_edit", {{"name", "Big.md"}, {"filePath", "notes/manual/Big.md"}});
  ASSERT_TRUE(saved.first) << saved.second.dump();
  EXPECT_EQ(saved.second["path"], "notes/manual/Big-1.md");
  EXPECT_NE(read_file(root / "notes/manual/Big-1.md").find(large), std::string::npos);
  EXPECT_EQ(read_file(root / "notes/manual/Big.md"), "the note")
      << "the note itself is not replaced";
  EXPECT_FALSE(fs::exists(set_aside_edits_folder(root) / "Big.md")) << "its text is the note's now";

  auto outside =
      run("save_set_aside_edit", {{"name", "Todo.txt"}, {"filePath", "/outside/Todo.txt"}});
  ASSERT_TRUE(outside.first) << outside.second.dump();
  EXPECT_EQ(outside.second["path"], "notes/manual/Todo-1.txt");
  set_app_handle(nullptr);
}

}  // namespace
}  // namespace penlore
