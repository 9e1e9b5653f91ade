// The window's unsaved edits kept in the data directory: what the page hands
// over is what the next start reads back, an empty set leaves no file, the
// file is the owner's alone, and a broken file is reported and left alone.
#include "commands/app/unsaved_edits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/command_rows.h"
#include "expect_error.h"
#include "lib/dispatcher.h"
#include "storage/files/files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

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
    return answer;
  }

  testing::TempHome home;
  const fs::path root = home.data_dir();
};

TEST_F(UnsavedEditsTest, KeepsWhatThePageSendsForTheNextStart) {
  const Json edits = Json::array({
      {{"filePath", "notes/manual/Plan.md"}, {"content", "mine ✍"}, {"startContent", "before"}},
      {{"filePath", "/home/someone/todo.txt"}, {"content", "outside"}},
  });
  auto kept = run("keep_unsaved_edits", {{"edits", edits}});
  ASSERT_TRUE(kept.first) << kept.second.dump();
  EXPECT_EQ(kept.second, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat(unsaved_edits_path(root).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's text, the owner's alone";

  auto read = run("kept_unsaved_edits", Json::object());
  ASSERT_TRUE(read.first) << read.second.dump();
  EXPECT_EQ(read.second, Json::parse(R"([
    {"file_path":"notes/manual/Plan.md","absolute_path":")" + (root / "notes/manual/Plan.md").string() +
                                     R"(","content":"mine ✍","start_content":"before"},
    {"file_path":"/home/someone/todo.txt","absolute_path":"/home/someone/todo.txt","content":"outside","start_content":""}
  ])"));

  // The next set replaces the whole; none removes the file.
  ASSERT_TRUE(keep_unsaved_edits(root, {{"notes/a.md", "only this", "a"}}));
  auto one = kept_unsaved_edits(root);
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].content, "only this");
  ASSERT_TRUE(keep_unsaved_edits(root, {}));
  EXPECT_FALSE(fs::exists(unsaved_edits_path(root)));
  auto none = kept_unsaved_edits(root);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(keep_unsaved_edits(root, {})) << "nothing to remove is no failure";
}

TEST_F(UnsavedEditsTest, RefusesMalformedEditsAndReportsABrokenFile) {
  const std::pair<Json, const char*> refused[] = {
      {Json::object(),
       "invalid args `edits` for command `keep_unsaved_edits`: command keep_unsaved_edits missing required key edits"},
      {{{"edits", "x"}}, R"(invalid args `edits` for command `keep_unsaved_edits`: invalid type: string "x", expected a sequence)"},
      {{{"edits", Json::array({{{"content", "x"}}})}},
       "invalid args `edits` for command `keep_unsaved_edits`: missing field `filePath`"},
  };
  for (const auto& [args, error] : refused) {
    auto answer = run("keep_unsaved_edits", args);
    EXPECT_FALSE(answer.first) << args.dump();
    EXPECT_EQ(answer.second, error) << args.dump();
  }

  for (const char* broken : {"not json", R"({"edits":{}})", R"({"edits":[{"content":"x"}]})"}) {
    SCOPED_TRACE(broken);
    write_file(unsaved_edits_path(root), broken);
    auto read = kept_unsaved_edits(root);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(unsaved_edits_path(root).string()), std::string::npos) << read.error();
    EXPECT_EQ(read_file(unsaved_edits_path(root)), broken) << "left for the user to look at";
  }
}

}  // namespace
}  // namespace penlore
