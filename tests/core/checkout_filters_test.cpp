// A pull writes each file as git's own checkout would: the end-of-line
// rules of attributes files and settings apply to the notes it writes, and
// where none can reach a note its bytes are the blob's. Two machines and a
// bare remote; A pushes, B pulls with the sync.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "sync/remote/remote_history.h"
#include "two_machines.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sh_quote;
using testing::write_file;

using Files = std::map<std::string, std::string>;

constexpr const char* kLf = "# Pulled\n\nline one\nline two\n";
constexpr const char* kCrlf = "# Pulled\r\n\r\nline one\r\nline two\r\n";
constexpr const char* kMixed = "# Mixed\r\n\r\nline one\nline two\r\n";
constexpr const char* kEolCrlf = "*.md text eol=crlf\n";

struct Case {
  const char* name;
  // Pushed by A and pulled by B before the rest.
  Files earlier;
  // Run in B's data folder (a shell command line) before the pull.
  std::string on_b;
  Files pulled;
  // What B holds after the pull.
  Files expected;
};

const Case kCases[] = {
    {"no attributes: the blob's bytes", {}, "",
     {{"notes/a/mixed.md", kMixed}, {"notes/a/lf.md", kLf}},
     {{"notes/a/mixed.md", kMixed}, {"notes/a/lf.md", kLf}}},
    {"a .gitattributes the pull brings", {}, "",
     {{".gitattributes", kEolCrlf}, {"notes/a/n.md", kLf}},
     {{"notes/a/n.md", kCrlf}}},
    {"a folder's .gitattributes already here", {{"notes/eol/.gitattributes", kEolCrlf}}, "",
     {{"notes/eol/deeper/n.md", kLf}, {"notes/plain/p.md", kLf}, {"notes/plain/m.md", kMixed}},
     {{"notes/eol/deeper/n.md", kCrlf}, {"notes/plain/p.md", kLf},
      {"notes/plain/m.md", kMixed}}},
    {"the repository's attributes file",
     {},
     "mkdir -p .git/info && printf '*.md text eol=crlf\\n' > .git/info/attributes",
     {{"notes/a/n.md", kLf}},
     {{"notes/a/n.md", kCrlf}}},
    {"the user's attributes file named in the configuration",
     {},
     "printf '*.md text eol=crlf\\n' > ../user-attributes && "
     "git config core.attributesFile \"$PWD/../user-attributes\"",
     {{"notes/a/n.md", kLf}},
     {{"notes/a/n.md", kCrlf}}},
    {"the user's attributes file in git's configuration folder",
     {},
     "mkdir -p \"$HOME/.config/git\" && printf '*.md text eol=crlf\\n' > "
     "\"$HOME/.config/git/attributes\"",
     {{"notes/a/n.md", kLf}},
     {{"notes/a/n.md", kCrlf}}},
    {"core.autocrlf", {}, "git config core.autocrlf true",
     {{"notes/a/n.md", kLf}},
     {{"notes/a/n.md", kCrlf}}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CheckoutFiltersTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckoutFiltersTest, PullWritesWhatGitsCheckoutWould) {
  const Case& c = GetParam();
  testing::TwoMachines world;
  world.set_up();
  for (const auto& [rel, text] : c.earlier) write_file(world.a / rel, text);
  world.sync(world.a, "earlier");
  world.sync(world.b, kSetupCommitMessage);  // B joins as a machine just set up
  ASSERT_EQ(testing::run_shell("cd " + sh_quote(world.b) + " && " +
                               (c.on_b.empty() ? std::string("true") : c.on_b)),
            0);
  for (const auto& [rel, text] : c.pulled) write_file(world.a / rel, text);
  world.sync(world.a, "pulled");
  world.sync(world.b, "pull");
  for (const auto& [rel, text] : c.expected) {
    ASSERT_TRUE(fs::exists(world.b / rel)) << rel << world.log;
    EXPECT_EQ(read_file(world.b / rel), text) << rel;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckoutFiltersTest, ::testing::ValuesIn(kCases),
                         testing::case_name<Case>);

}  // namespace
}  // namespace penlore
