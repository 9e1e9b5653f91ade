/*
 * Covers the import of plans from .claude/plans and .cursor/plans in the home directory into
 * plans/claude and plans/cursor, along with the removal of duplicates in plans/. Some tests call
 * import_external_plans directly to compare its counts; others go through the sync_external_plans
 * command, which also refreshes the search index and sends a change event. The fixture gives each
 * test a temporary home and a recorder for those events.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_call.h"
#include "commands/plans/plan_import.h"
#include "index_fixture.h"
#include "lib/events.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

class PlanImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command answers "Penlore not initialized" when this directory is missing, as the last
    // test shows.
    fs::create_directories(root);
    set_app_handle(events);
  }

  Json import_plans() { return testing::command_result("sync_external_plans"); }
  size_t plan_events() const { return events->events_named(kFilesChangedEvent).size(); }

  testing::TempHome home;
  // Declared after home because its initialiser reads home.
  fs::path root = home.data_dir();
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
};

TEST_F(PlanImportTest, TwoIdenticalPlansThenASecondRun) {
  testing::write_file(home.path() / ".claude/plans/a.md", "# Plan\n");
  testing::write_file(home.path() / ".cursor/plans/sub/b.md", "# Plan\n");
  testing::write_file(home.path() / ".cursor/plans/c.md", "# Other\n");
  testing::write_file(home.path() / ".cursor/plans/notes.txt", "not a plan\n");

  // The two "# Plan" files count as one copy and one skip, and "# Other" is the second copy. The
  // text file appears in neither count. The copy kept is the one from .claude, so .cursor's
  // sub/b.md is not written.
  EXPECT_EQ(json_text(import_plans()),
            R"({"copied":2,"duplicates_skipped":1,"duplicates_removed":0})");
  EXPECT_EQ(testing::read_file(root / "plans/claude/a.md"), "# Plan\n");
  EXPECT_TRUE(fs::exists(root / "plans/cursor/c.md"));
  EXPECT_FALSE(fs::exists(root / "plans/cursor/sub/b.md"));
  EXPECT_FALSE(fs::exists(root / "plans/cursor/notes.txt"));
  auto changed = events->events_named(kFilesChangedEvent);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(json_text(changed[0].payload), R"({"folder":"plans"})");
  // The index was refreshed: a search finds the imported plan.
  EXPECT_EQ(testing::command_result("search_all", {{"query", "Other"}}).size(), 1u);

  // Forgets the first run's event, so the count below belongs to the second run. That run finds
  // the content of all three plans already present, changes nothing and sends no event.
  events->clear();
  EXPECT_EQ(json_text(import_plans()),
            R"({"copied":0,"duplicates_skipped":3,"duplicates_removed":0})");
  EXPECT_EQ(plan_events(), 0u);
}

TEST_F(PlanImportTest, FlatCopiesGoOnlyWhenTheyHoldTheSameContent) {
  testing::write_file(home.path() / ".claude/plans/a.md", "# A from Claude\n");
  testing::write_file(home.path() / ".claude/plans/deep/b.md", "# B\n");
  testing::write_file(root / "plans/a.md", "# My own plan called a\n");
  testing::write_file(root / "plans/claude/deep/b.md", "# B\n");
  testing::write_file(root / "plans/b.md", "# B\n");

  PlanSyncResult result = import_external_plans(root);
  // a.md is copied to plans/claude, and deep/b.md is skipped because its copy is already there.
  // The flat plans/b.md holds the same content as that copy and goes, yet the removed count stays
  // 0. The flat plans/a.md shares only its name with the imported plan, so it stays.
  EXPECT_EQ(result, (PlanSyncResult{1, 1, 0}));
  EXPECT_EQ(testing::read_file(root / "plans/a.md"), "# My own plan called a\n");
  EXPECT_FALSE(fs::exists(root / "plans/b.md"));
  EXPECT_TRUE(fs::exists(root / "plans/claude/deep/b.md"));
}

TEST_F(PlanImportTest, OfEqualFilesTheNewestStays) {
  testing::write_file(root / "plans/old.md", "same\n");
  testing::write_file(root / "plans/new.md", "same\n");
  testing::write_file(root / "plans/x/tie1.md", "tie\n");
  testing::write_file(root / "plans/x/tie2.md", "tie\n");
  // The times are set after the writes, since writing a file renews its time. The first pair
  // differs in age; the second has equal times, and there tie1.md is the one that stays.
  testing::set_mtime(root / "plans/old.md", 1600000000);
  testing::set_mtime(root / "plans/new.md", 1700000000);
  testing::set_mtime(root / "plans/x/tie1.md", 1700000000);
  testing::set_mtime(root / "plans/x/tie2.md", 1700000000);
  // There is no plans folder inside, so nothing can be copied, but the removal of duplicates must
  // still run.
  fs::create_directories(home.path() / ".claude");

  EXPECT_EQ(json_text(import_plans()),
            R"({"copied":0,"duplicates_skipped":0,"duplicates_removed":2})");
  EXPECT_FALSE(fs::exists(root / "plans/old.md"));
  EXPECT_TRUE(fs::exists(root / "plans/new.md"));
  EXPECT_TRUE(fs::exists(root / "plans/x/tie1.md"));
  EXPECT_FALSE(fs::exists(root / "plans/x/tie2.md"));
  // Removals alone are enough for an event, and the two of them share one.
  EXPECT_EQ(plan_events(), 1u);
}

// A file under plans/ that is a second name of a file elsewhere, or a link
// out, is not read: it does not make a plan of the same content a duplicate
// to remove, nor a plan of the assistant's one already there.
TEST_F(PlanImportTest, SecondNamesAndLinksOutAreNotRead) {
  const fs::path outside = home.path() / "outside";
  testing::write_file(outside / "same.md", "same\n");
  testing::write_file(outside / "claude.md", "# From Claude\n");
  testing::write_file(root / "plans/mine.md", "same\n");
  testing::set_mtime(root / "plans/mine.md", 1600000000);
  fs::create_directories(root / "plans/x");
  fs::create_hard_link(outside / "same.md", root / "plans/x/hard.md");
  testing::set_mtime(root / "plans/x/hard.md", 1700000000);
  // If this link were followed, c.md would count as already present and be skipped instead of
  // copied.
  fs::create_symlink(outside / "claude.md", root / "plans/linked.md");
  testing::write_file(home.path() / ".claude/plans/c.md", "# From Claude\n");

  EXPECT_EQ(import_external_plans(root), (PlanSyncResult{1, 0, 0}));
  EXPECT_EQ(testing::read_file(root / "plans/mine.md"), "same\n");
  EXPECT_TRUE(fs::exists(root / "plans/x/hard.md"));
  EXPECT_EQ(testing::read_file(root / "plans/claude/c.md"), "# From Claude\n");
}

// Links in plans/ that lead out of the data directory: nothing is written
// or removed outside; plans that have a place inside are still copied.
TEST_F(PlanImportTest, LinksLeadingOutGetNoWrite) {
  const fs::path outside = home.path() / "outside";
  struct Case {
    const char* name;
    fs::path link;
    fs::path target;
    uint64_t copied;
  };
  // In the first two cases one of the two plans still has a place inside the data directory, so
  // one is copied: b.md in the first, a.md in the second. With plans itself a link, neither has.
  const std::vector<Case> cases = {
      {"link at a target file", root / "plans/claude/a.md", outside / "victim.md", 1},
      {"source folder a link", root / "plans/cursor", outside, 1},
      {"plans a link", root / "plans", outside, 0},
  };
  testing::write_file(home.path() / ".claude/plans/a.md", "# A\n");
  testing::write_file(home.path() / ".cursor/plans/b.md", "# B\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes a symbolic link itself and not its target, so the previous case's link
    // goes first and the outside folder is then rebuilt from nothing.
    fs::remove_all(root / "plans");
    fs::remove_all(outside);
    testing::write_file(outside / "victim.md", "same\n");
    // Same content as victim.md: a removal of duplicates that followed the link would delete one
    // of the two.
    testing::write_file(outside / "victim-copy.md", "same\n");
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(c.target, c.link);

    EXPECT_EQ(import_external_plans(root).copied, c.copied);
    EXPECT_EQ(testing::read_file(outside / "victim.md"), "same\n");
    EXPECT_EQ(testing::read_file(outside / "victim-copy.md"), "same\n");
    EXPECT_FALSE(fs::exists(outside / "a.md"));
    EXPECT_FALSE(fs::exists(outside / "b.md"));
    // This folder would appear if plans/claude were created through the link at plans.
    EXPECT_FALSE(fs::exists(outside / "claude"));
  }
}

TEST_F(PlanImportTest, WithoutHomeOrDataDirectory) {
  testing::write_file(home.path() / ".claude/plans/a.md", "# Plan\n");
  // Copied into a string because the pointer from getenv may not outlive the unsetenv below.
  const std::string saved = getenv("HOME");
  unsetenv("HOME");
  // Without HOME there are no sources to look in: the counts stay zero and not even the plans
  // folder is created.
  EXPECT_EQ(import_external_plans(root), PlanSyncResult{});
  EXPECT_FALSE(fs::exists(root / "plans"));
  // The environment belongs to the whole process, so HOME is put back before the next step and
  // later tests.
  setenv("HOME", saved.c_str(), 1);

  fs::remove_all(root);
  EXPECT_EQ(testing::command_error("sync_external_plans"), "Penlore not initialized");
  EXPECT_EQ(plan_events(), 0u);
}

}  // namespace
}  // namespace penlore
