// The world two machines start from in the sync's table tests, copied from
// the template a build keeps of it, is the world its steps make fresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answered_machines.h"
#include "world_template.h"

namespace penlore {
namespace {

// Names `home` "{root}" in `text`.
std::string home_named_root(std::string text, const std::string& home) {
  for (size_t at = text.find(home); at != std::string::npos; at = text.find(home, at)) {
    text.replace(at, home.size(), "{root}");
  }
  return text;
}

TEST(WorldTemplateTest, TwoMachinesCopiedIntoAnotherHomeAreTheMachinesMadeFreshThere) {
  const std::vector<std::string> repos = {"a", "b", "origin.git"};
  std::string fresh, fresh_log;
  {
    testing::AnsweredMachines w;
    w.world.set_up();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(w.set_up_steps()) << w.world.log;
    fresh = testing::world_description(w.home(), repos);
    fresh_log = home_named_root(w.world.log, w.home().string());
  }
  {
    testing::AnsweredMachines first;  // makes the template where this build has none yet
    first.set_up();
  }
  testing::AnsweredMachines w;
  w.set_up();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(testing::world_description(w.home(), repos), fresh);
  EXPECT_EQ(home_named_root(w.world.log, w.home().string()), fresh_log);
  EXPECT_EQ(w.world.origin, w.home() / "origin.git");
  // The copy's machines sync with its own remote.
  w.append("a", "notes/manual/other.md", "A-after-copy");
  EXPECT_TRUE(w.sync("a").pushed) << w.world.log;
  EXPECT_NE(w.world.git("grep -l -F A-after-copy main", w.world.origin), "");
}

}  // namespace
}  // namespace penlore
