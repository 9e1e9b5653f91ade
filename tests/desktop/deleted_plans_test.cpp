// A plan deleted from the repository stays deleted: the plan import does not
// copy the assistant's original back in, whether or not the original was
// deleted with it, while other plans still come in.
#include <gtest/gtest.h>

#include "command_call.h"
#include "commands/plans/deleted_plans.h"
#include "git_fixtures.h"
#include "lib/events.h"
#include "lib/thread_guard.h"
#include "storage/files/files.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::write_file;

class DeletedPlansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_app_handle(app);
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + testing::sh_quote(root)), 0);
    ASSERT_TRUE(create_layout(root));
  }
  void TearDown() override { EXPECT_TRUE(wait_for_background_work(60s)); }

  std::string import_plans() { return json_text(testing::command_result("sync_external_plans")); }
  testing::CommandAnswer delete_plan(const std::string& path, bool delete_source) {
    auto answer =
        testing::call_command("delete_plan", {{"filePath", path}, {"deleteSource", delete_source}});
    EXPECT_TRUE(wait_for_background_work(60s));
    return answer;
  }

  testing::TempHome home;
  fs::path root = home.data_dir();
  fs::path claude = home.path() / ".claude/plans";
  std::shared_ptr<RecordingEmitter> app = std::make_shared<RecordingEmitter>();
};

TEST_F(DeletedPlansTest, ADeletedPlanIsNotImportedAgain) {
  write_file(claude / "a.md", "# A\n");
  write_file(claude / "b.md", "# B\n");
  write_file(home.path() / ".cursor/plans/c.md", "# C\n");
  EXPECT_EQ(import_plans(), R"({"copied":3,"duplicates_skipped":0,"duplicates_removed":0})");

  struct Case {
    const char* path;
    bool delete_source;
  };
  for (const Case& c : {Case{"plans/claude/a.md", false}, Case{"plans/cursor/c.md", true}}) {
    SCOPED_TRACE(c.path);
    auto answer = delete_plan(c.path, c.delete_source);
    ASSERT_TRUE(answer.ok) << json_text(answer.value);
    EXPECT_FALSE(fs::exists(root / c.path));
  }
  EXPECT_TRUE(fs::exists(claude / "a.md"));
  // The cursor original came back after its deletion (the assistant wrote it again).
  write_file(home.path() / ".cursor/plans/c.md", "# C\n");
  // The same content under another name is the same plan; a changed plan is a new one.
  write_file(claude / "renamed.md", "# A\n");
  write_file(claude / "b.md", "# B, revised\n");

  EXPECT_EQ(import_plans(), R"({"copied":1,"duplicates_skipped":3,"duplicates_removed":0})");
  EXPECT_FALSE(fs::exists(root / "plans/claude/a.md"));
  EXPECT_FALSE(fs::exists(root / "plans/claude/renamed.md"));
  EXPECT_FALSE(fs::exists(root / "plans/cursor/c.md"));
  EXPECT_EQ(testing::read_file(root / "plans/claude/b.md"), "# B, revised\n");
  EXPECT_EQ(read_deleted_plan_digests(root).size(), 2u);
}

TEST_F(DeletedPlansTest, ADeletionThatCannotBeRecordedDeletesNothing) {
  write_file(root / "plans/claude/a.md", "# A\n");
  fs::create_directories(root / ".metadata/deleted_plans");  // in the way of the record

  auto answer = delete_plan("plans/claude/a.md", false);
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(json_text(answer.value).find("Could not record the deleted plan"), std::string::npos)
      << json_text(answer.value);
  EXPECT_TRUE(fs::exists(root / "plans/claude/a.md"));
}

TEST_F(DeletedPlansTest, TheRecordKeepsOnlyDigests) {
  write_file(root / ".metadata/deleted_plans", std::string(64, 'a') + "\nnot a digest\n" +
                                                   std::string(64, 'A') + "\n\n" +
                                                   std::string(63, 'b'));
  write_file(root / "plans/claude/a.md", "# A\n");
  ASSERT_TRUE(record_deleted_plan(root, root / "plans/claude/a.md"));
  ASSERT_TRUE(record_deleted_plan(root, root / "plans/claude/a.md"));
  EXPECT_EQ(
      read_deleted_plan_digests(root),
      (std::set<std::string>{std::string(64, 'a'),
                             "aa1237b773c38dbddef583c4868aaea7a44c5237ea7923aecca5513764b42d80"}));
}

}  // namespace
}  // namespace penlore
