// A pull writes each file as git's own checkout would, whatever rules and
// settings reach it: the end-of-line rules, filter drivers and encodings of
// every attributes file (the folders', one the pull itself brings, the
// repository's, the user's, the system's), the settings of every
// configuration file and of the environment, and the file's mode. Two
// machines and a bare remote: A pushes, B pulls with the sync, and a copy of
// B taken just before pulls the same commits with `git pull`; every tracked
// file of the two must hold the same bytes and mode. A sync with nothing
// changed on either machine then commits nothing.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "sync/remote/remote_history.h"
#include "two_machines.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

using Files = std::map<std::string, std::string>;
// Variables set for the case (a null value unsets one).
using Variables = std::vector<std::pair<const char*, const char*>>;

constexpr const char* kLf = "# Pulled\n\nline one\nline two\n";
constexpr const char* kCrlf = "# Pulled\r\n\r\nline one\r\nline two\r\n";
constexpr const char* kMixed = "# Mixed\r\n\r\nline one\nline two\r\n";
constexpr const char* kEdited = "# Pulled\n\nline one\nline two, edited on A\n";
constexpr const char* kEolCrlf = "*.md text eol=crlf\n";
constexpr const char* kUpper = "*.md filter=upper\n";
constexpr const char* kWide = "*.md working-tree-encoding=UTF-16\n";
// A smudge that writes upper case and a clean that takes it back: what the
// notes hold in the history (lower case) is what the clean makes of them.
constexpr const char* kUpperDriver =
    "git config filter.upper.smudge 'tr a-z A-Z' && git config filter.upper.clean 'tr A-Z a-z'";

struct Case {
  const char* name;
  // Pushed by A before B joins.
  Files earlier;
  // Run in B's data folder (a shell command line) once B has joined.
  std::string on_b;
  // Set for the rest of the case, on both machines and for `git pull`.
  Variables variables;
  // The system's attributes file the case sees; needs a mount namespace of
  // its own (the case is skipped where none can be made).
  const char* system_attributes = nullptr;
  // What A writes, then runs in its folder, for the first pull.
  Files pulled;
  std::string on_a;
  // What B must hold after that pull, besides matching git's.
  Files expected;
  // What A writes and runs for the second pull (an edit of what was pulled).
  Files edited;
  std::string on_a_again;
};

const Case kCases[] = {
    {"no attributes: the blob's bytes", {}, "", {}, nullptr,
     {{"notes/a/mixed.md", kMixed}, {"notes/a/lf.md", kLf}}, "",
     {{"notes/a/mixed.md", kMixed}, {"notes/a/lf.md", kLf}},
     {{"notes/a/lf.md", kEdited}}, ""},
    {"a .gitattributes the pull brings", {}, "", {}, nullptr,
     {{".gitattributes", kEolCrlf}, {"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"a .gitattributes the pull brings reaches the files before it in its folder, and itself",
     {}, "", {}, nullptr,
     {{".gitattributes", "* text eol=crlf\n"}, {"!first.md", kLf}, {"notes/a/n.md", kLf},
      {"notes/b/.gitattributes", kWide}, {"notes/b/(draft).md", kLf}, {"notes/b/z.md", kLf}},
     "",
     {{".gitattributes", "* text eol=crlf\r\n"}, {"!first.md", kCrlf}},
     {{"!first.md", kEdited}, {"notes/b/(draft).md", kEdited}}, ""},
    {"a folder's .gitattributes already here", {{"notes/eol/.gitattributes", kEolCrlf}}, "", {},
     nullptr,
     {{"notes/eol/deeper/n.md", kLf}, {"notes/plain/p.md", kLf}, {"notes/plain/m.md", kMixed}}, "",
     {{"notes/eol/deeper/n.md", kCrlf}, {"notes/plain/p.md", kLf}, {"notes/plain/m.md", kMixed}},
     {{"notes/eol/deeper/n.md", kEdited}}, ""},
    {"a filter driver named in the root's attributes", {{".gitattributes", kUpper}},
     std::string("git config --global filter.upper.smudge 'tr a-z A-Z' && "
                 "git config --global filter.upper.clean 'tr A-Z a-z'"),
     {}, nullptr,
     {{"notes/a/n.md", "lower case line\n"}}, "",
     {{"notes/a/n.md", "LOWER CASE LINE\n"}},
     {{"notes/a/n.md", "lower case line\nand another\n"}}, ""},
    {"working-tree-encoding in a subfolder's attributes", {{"notes/wide/.gitattributes", kWide}},
     "", {}, nullptr,
     {{"notes/wide/n.md", kLf}, {"notes/narrow/n.md", kLf}}, "",
     {{"notes/narrow/n.md", kLf}},
     {{"notes/wide/n.md", kEdited}}, ""},
    {"the repository's attributes file",
     {},
     "mkdir -p .git/info && printf '*.md text eol=crlf\\n' > .git/info/attributes",
     {}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"a filter driver named in the repository's attributes file",
     {},
     std::string("mkdir -p .git/info && printf '*.md filter=upper\\n' > .git/info/attributes && ") +
         kUpperDriver,
     {}, nullptr,
     {{"notes/a/n.md", "lower case line\n"}}, "",
     {{"notes/a/n.md", "LOWER CASE LINE\n"}},
     {{"notes/a/n.md", "lower case line\nand another\n"}}, ""},
    {"the user's attributes file named in the configuration",
     {},
     "printf '*.md text eol=crlf\\n' > ../user-attributes && "
     "git config core.attributesFile \"$PWD/../user-attributes\"",
     {}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"an encoding in the user's attributes file named in the configuration",
     {},
     "printf '*.md working-tree-encoding=UTF-16\\n' > ../user-attributes && "
     "git config core.attributesFile \"$PWD/../user-attributes\"",
     {}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {},
     {{"notes/a/n.md", kEdited}}, ""},
    {"the user's attributes file in git's configuration folder",
     {},
     "mkdir -p \"$HOME/.config/git\" && printf '*.md text eol=crlf\\n' > "
     "\"$HOME/.config/git/attributes\"",
     {}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"a filter driver in the user's attributes file in git's configuration folder",
     {},
     std::string("mkdir -p \"$HOME/.config/git\" && printf '*.md filter=upper\\n' > "
                 "\"$HOME/.config/git/attributes\" && ") +
         kUpperDriver,
     {}, nullptr,
     {{"notes/a/n.md", "lower case line\n"}}, "",
     {{"notes/a/n.md", "LOWER CASE LINE\n"}},
     {{"notes/a/n.md", "lower case line\nand another\n"}}, ""},
    {"a filter driver in the system's attributes file", {}, kUpperDriver, {}, "*.md filter=upper\n",
     {{"notes/a/n.md", "lower case line\n"}}, "",
     {{"notes/a/n.md", "LOWER CASE LINE\n"}},
     {{"notes/a/n.md", "lower case line\nand another\n"}}, ""},
    {"core.autocrlf in the repository's configuration", {}, "git config core.autocrlf true", {},
     nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"core.autocrlf in the user's file named by GIT_CONFIG_GLOBAL",
     {},
     "printf '[core]\\n\\tautocrlf = true\\n' > ../other-user-config",
     {{"GIT_CONFIG_GLOBAL", "../other-user-config"}}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"core.eol in the user's file in git's configuration folder",
     {{".gitattributes", "*.md text\n"}},
     "mkdir -p \"$HOME/.config/git\" && printf '[core]\\n\\teol = crlf\\n' > "
     "\"$HOME/.config/git/config\"",
     // git reads that file where no other is named for the user.
     {{"GIT_CONFIG_GLOBAL", nullptr}}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"core.autocrlf in the system's file named by GIT_CONFIG_SYSTEM",
     {},
     "printf '[core]\\n\\tautocrlf = true\\n' > ../system-config",
     {{"GIT_CONFIG_NOSYSTEM", nullptr}, {"GIT_CONFIG_SYSTEM", "../system-config"}}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"core.eol from GIT_CONFIG_COUNT",
     {{".gitattributes", "*.md text\n"}}, "",
     {{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "core.eol"}, {"GIT_CONFIG_VALUE_0", "crlf"}},
     nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"core.autocrlf from GIT_CONFIG_PARAMETERS", {}, "",
     {{"GIT_CONFIG_PARAMETERS", "'core.autocrlf'='true'"}}, nullptr,
     {{"notes/a/n.md", kLf}}, "",
     {{"notes/a/n.md", kCrlf}},
     {{"notes/a/n.md", kEdited}}, ""},
    {"a mode made executable, then not", {}, "", {}, nullptr,
     {{"notes/a/run.md", kLf}, {"notes/a/n.md", kLf}}, "chmod +x notes/a/run.md notes/a/n.md",
     {},
     {{"notes/a/n.md", kEdited}}, "chmod -x notes/a/run.md"},
    {"a mode made executable where core.filemode is false", {{"notes/a/run.md", kLf}},
     "git config core.filemode false", {}, nullptr,
     {}, "chmod +x notes/a/run.md",
     {},
     {{"notes/a/run.md", kEdited}}, ""},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Every file git tracks at `repo`'s HEAD, with its kind, mode and bytes.
std::map<std::string, std::string> checked_out(const fs::path& repo) {
  std::map<std::string, std::string> files;
  const std::string listed =
      shell_output("git -C " + sh_quote(repo) + " ls-tree -r -z --name-only HEAD");
  for (size_t start = 0; start < listed.size();) {
    const size_t end = std::min(listed.find('\0', start), listed.size());
    const std::string rel = listed.substr(start, end - start);
    start = end + 1;
    if (rel.empty()) continue;
    struct stat info;
    const fs::path path = repo / rel;
    if (::lstat(path.c_str(), &info) != 0) {
      files[rel] = "missing";
    } else if (S_ISLNK(info.st_mode)) {
      files[rel] = "link to " + fs::read_symlink(path).string();
    } else {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%o", info.st_mode & 0777);
      files[rel] = std::string("mode ") + mode + ": " + read_file(path);
    }
  }
  return files;
}

class Machines {
 public:
  explicit Machines(const Case& c) : case_(c) {}

  void run() {
    world_.set_up();
    for (const auto& [rel, text] : case_.earlier) write_file(world_.a / rel, text);
    world_.sync(world_.a, "earlier");
    world_.sync(world_.b, kSetupCommitMessage);  // B joins as a machine just set up
    ASSERT_EQ(in(world_.b, case_.on_b), 0);
    for (const auto& [name, value] : case_.variables) {
      if (!value) {
        unsetenv(name);
      } else {
        // A relative file name stands for one beside the two machines.
        const std::string text = std::string(value).starts_with("../")
                                     ? (world_.home.path() / (value + 3)).string()
                                     : std::string(value);
        setenv(name, text.c_str(), 1);
      }
    }
    pull_and_compare(case_.pulled, case_.on_a);
    for (const auto& [rel, text] : case_.expected) {
      EXPECT_EQ(read_file(world_.b / rel), text) << rel;
    }
    pull_and_compare(case_.edited, case_.on_a_again);
  }

 private:
  static int in(const fs::path& dir, const std::string& command) {
    if (command.empty()) return 0;
    return testing::run_shell("cd " + sh_quote(dir) + " && " + command);
  }

  // A pushes `files` (and runs `command`); B syncs while a copy of it pulls
  // with git; then both machines sync four times with nothing changed.
  void pull_and_compare(const Files& files, const std::string& command) {
    for (const auto& [rel, text] : files) write_file(world_.a / rel, text);
    ASSERT_EQ(in(world_.a, command), 0);
    world_.sync(world_.a, "pushed by A");
    const fs::path yardstick = world_.home.path() / "b-by-git";
    fs::remove_all(yardstick);
    ASSERT_EQ(testing::run_shell("cp -a " + sh_quote(world_.b) + " " + sh_quote(yardstick)), 0);
    const SyncOutcome pulled = world_.sync(world_.b, "pull");
    EXPECT_FALSE(pulled.committed) << world_.log;
    ASSERT_EQ(testing::run_shell("git -C " + sh_quote(yardstick) +
                                 " pull -q --ff-only origin main 2>&1"),
              0);
    EXPECT_EQ(world_.git("rev-parse HEAD", world_.b), world_.git("rev-parse HEAD", yardstick));
    EXPECT_EQ(checked_out(world_.b), checked_out(yardstick)) << world_.log;
    // The index vouches for every file as written, without a refresh, and
    // ORIG_HEAD names where the branch stood, as after git's own pull.
    EXPECT_EQ(world_.git("diff-files --name-status", world_.b), "");
    EXPECT_EQ(world_.git("rev-parse ORIG_HEAD", world_.b),
              world_.git("rev-parse ORIG_HEAD", yardstick));
    for (const fs::path& machine : {world_.b, world_.a, world_.b, world_.a}) {
      const SyncOutcome again = world_.sync(machine, "nothing changed");
      EXPECT_FALSE(again.committed) << machine << "\n" << world_.git("show --stat HEAD", machine);
    }
  }

  const Case& case_;
  testing::TwoMachines world_;
};

// Runs `body` in a child process that sees `content` as the system's
// attributes file, in a mount namespace of its own: true when it ran (its
// failures are its own output and its exit code), false when this machine
// allows no such namespace.
template <typename Body>
std::optional<bool> with_system_attributes(const std::string& content, Body body) {
  const fs::path layer = testing::make_temp_dir("penlore-etc");
  write_file(layer / "upper" / "gitattributes", content);
  fs::create_directories(layer / "work");
  fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const bool isolated =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("overlay", "/etc", "overlay", 0,
                ("lowerdir=/etc,upperdir=" + (layer / "upper").string() +
                 ",workdir=" + (layer / "work").string())
                    .c_str()) == 0;
    if (!isolated) ::_exit(77);
    body();
    const bool failed = ::testing::Test::HasFailure();
    ::umount("/etc");
    fflush(nullptr);
    ::_exit(failed ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  std::error_code ec;
  fs::permissions(layer / "work" / "work", fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(layer, ec);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CheckoutFiltersTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckoutFiltersTest, PullWritesWhatGitsCheckoutWould) {
  const Case& c = GetParam();
  if (!c.system_attributes) {
    Machines(c).run();
    return;
  }
  const std::optional<bool> ran =
      with_system_attributes(c.system_attributes, [&] { Machines(c).run(); });
  if (!ran) GTEST_SKIP() << "no mount namespace of its own can be made here";
  EXPECT_TRUE(*ran) << "the case failed in its own namespace (its output above)";
}

INSTANTIATE_TEST_SUITE_P(Rules, CheckoutFiltersTest, ::testing::ValuesIn(kCases),
                         testing::case_name<Case>);

}  // namespace
}  // namespace penlore
