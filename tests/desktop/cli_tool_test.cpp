// Detection of the command-line tool with real executables on PATH under a
// temporary HOME.
#include "commands/ai/cli_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "clock_from_mark.h"
#include "command_call.h"
#include "lib/json.h"
#include "updater/restart.h"
#include "updater/updater.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

TEST(ParseCliVersion, Table) {
  const std::pair<const char*, std::optional<CliVersion>> cases[] = {
      {"1", CliVersion{1, 0, 0}},
      {"2.5", CliVersion{2, 5, 0}},
      {"1.0.112", CliVersion{1, 0, 112}},
      {"  v1.0.112\n", CliVersion{1, 0, 112}},
      {"vv1.1.0", CliVersion{1, 1, 0}},
      {"1.0.113-beta", CliVersion{1, 0, 113}},
      {"1.2.3+build.7", CliVersion{1, 2, 3}},
      {"1.2.3.4", CliVersion{1, 2, 3}},
      {"1.2.3.", CliVersion{1, 2, 3}},
      {"18446744073709551615.0.0", CliVersion{18446744073709551615u, 0, 0}},
      {"18446744073709551616", std::nullopt},
      {"1..2", std::nullopt},
      {"1.0.", std::nullopt},
      {".5", std::nullopt},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"beta", std::nullopt},
      {"V1.0.0", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_cli_version(text), expected) << '"' << text << '"';
  }
}

TEST(CliVersionFromOutput, LastWordWithoutLeadingVs) {
  const std::pair<const char*, const char*> cases[] = {
      {"penlore 1.0.112\n", "1.0.112"},
      {"penlore v1.1.0", "1.1.0"},
      {"penlore\u30001.0.113-beta\u00a0\n", "1.0.113-beta"},
      {" \n\t", ""},
      {"", ""},
      {"vvv", ""},
  };
  for (const auto& [output, version] : cases) EXPECT_EQ(cli_version_from_output(output), version);
}

class CliToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", "/usr/bin:/bin", 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  // An executable `penlore` in `dir` running `body` under /bin/sh.
  fs::path tool(const fs::path& dir, const std::string& body, mode_t mode = 0755) {
    const fs::path file = dir / "penlore";
    testing::write_file(file, "#!/bin/sh\n" + body + "\n");
    chmod(file.c_str(), mode);
    return file;
  }

  void prepend_path(const std::string& entry) {
    setenv("PATH", (entry + ":" + std::getenv("PATH")).c_str(), 1);
  }

  testing::TempHome home;
  std::string saved_path_;
};

TEST_F(CliToolTest, ToolOnAnAbsolutePathEntryWithItsVersion) {
  struct Case {
    const char* body;
    const char* version;
    bool matches;
  };
  const Case cases[] = {
      {"echo \"penlore 1.0.112\"", "1.0.112", true},
      {"echo \"penlore v1.1.0\"", "1.1.0", true},
      {"echo \"penlore 1.0.111\"", "1.0.111", false},
      {"echo \"penlore 1.0.113-beta\"", "1.0.113-beta", true},
      {"echo \"penlore 1.0.112\" >&2", "", false},
      {"echo \"penlore 1.0.112\"; exit 1", "", false},
      {"[ \"$1\" = --version ] && echo 2.0.0", "2.0.0", true},
  };
  const fs::path bin = home.path() / "bin";
  prepend_path(bin.string());
  for (const auto& c : cases) {
    const fs::path file = tool(bin, c.body);
    CliStatus status = get_cli_status();
    EXPECT_TRUE(status.installed) << c.body;
    EXPECT_EQ(status.path, file.string());
    EXPECT_EQ(status.version, c.version) << c.body;
    EXPECT_EQ(status.recommended_version, "1.0.112");
    EXPECT_EQ(status.version_matches, c.matches) << c.body;
  }
}

TEST_F(CliToolTest, RelativeEmptyFolderAndNonExecutableEntriesAreSkipped) {
  // A tool in the working directory, reachable only through relative or
  // empty PATH entries.
  const fs::path work = home.path() / "work";
  tool(work / "rel", "echo 9.9.9");
  tool(work, "echo 9.9.9");
  ASSERT_EQ(chdir(work.c_str()), 0);
  fs::create_directories(home.path() / "folder" / "penlore");
  tool(home.path() / "plain", "echo 9.9.9", 0644);
  setenv("PATH",
         ("rel::.:" + (home.path() / "folder").string() + ":" + (home.path() / "plain").string() +
          ":/usr/bin:/bin")
             .c_str(),
         1);

  EXPECT_EQ(find_cli_executable(), std::nullopt);
  EXPECT_EQ(cli_command_path(), "penlore");
  CliStatus status = get_cli_status();
  EXPECT_FALSE(status.installed);
  EXPECT_EQ(status.path, "");
  EXPECT_EQ(status.version, "");
  EXPECT_FALSE(status.version_matches);
}

TEST_F(CliToolTest, TheRunningApplicationUnderTheToolsNameIsNotTheTool) {
  // The desktop program installed as `penlore` in one PATH folder (a copy
  // reached through a hard link) and linked as `penlore` in another; the
  // real tool comes after both.
  const fs::path app = home.path() / "app" / "penlore-desktop";
  testing::write_file(app, "#!/bin/sh\necho \"penlore 1.0.112\"\n");
  chmod(app.c_str(), 0755);
  const ProgramIdentity saved = program_identity();
  remember_program_identity(ProgramIdentity{app, {app.string()}});
  fs::create_directories(home.path() / "hard");
  fs::create_hard_link(app, home.path() / "hard" / "penlore");
  fs::create_directories(home.path() / "linked");
  fs::create_symlink(app, home.path() / "linked" / "penlore");
  const fs::path real = tool(home.path() / "tool", "echo \"penlore 1.0.112\"");
  setenv("PATH",
         ((home.path() / "hard").string() + ":" + (home.path() / "linked").string() + ":" +
          (home.path() / "tool").string() + ":/usr/bin:/bin")
             .c_str(),
         1);

  EXPECT_EQ(find_cli_executable(), real.string());
  EXPECT_EQ(cli_command_path(), real.string());

  // Without the real tool nothing is found: the registrations get the bare name.
  fs::remove(real);
  EXPECT_EQ(find_cli_executable(), std::nullopt);
  EXPECT_EQ(cli_command_path(), "penlore");
  EXPECT_FALSE(get_cli_status().installed);
  remember_program_identity(saved);
}

TEST_F(CliToolTest, LocalBinOfTheHomeFolderAfterPath) {
  const fs::path local = tool(home.path() / ".local" / "bin", "echo 1.0.112");
  EXPECT_EQ(cli_command_path(), local.string());
  const fs::path on_path = tool(home.path() / "bin", "echo 1.0.112");
  prepend_path((home.path() / "bin").string());
  EXPECT_EQ(cli_command_path(), on_path.string());
  EXPECT_EQ(json_text(testing::command_result("get_cli_status")),
            R"({"installed":true,"path":")" + on_path.string() +
                R"(","version":"1.0.112","recommended_version":"1.0.112","version_matches":true})");
}

TEST_F(CliToolTest, ToolThatHangsIsEndedAtTheLimitAndReportsNoVersion) {
  const fs::path marker = home.path() / "started";
  // The version is written before the marker: the tool was ended after it.
  tool(home.path() / "bin", "echo 1.0.112; touch '" + marker.string() + "'; exec sleep 600");
  prepend_path((home.path() / "bin").string());
  testing::start_clock_at_mark(marker);
  CliStatus status = get_cli_status(std::chrono::milliseconds(200), &testing::clock_from_mark);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_TRUE(status.installed);
  EXPECT_EQ(status.version, "");
  EXPECT_FALSE(status.version_matches);
}

TEST(AppMeta, BuildConstants) {
  EXPECT_EQ(json_text(testing::command_result("get_app_meta")),
            R"({"version":"1.0.112","release_time":"2026-06-07 14:46:00 UTC",)"
            R"("requires_cli":false,"recommended_cli_version":"1.0.112","updates_configured":false})");

  // The settings in force: an endpoint and a key make updates available.
  remember_updater_settings(UpdaterSettings{"https://example.com/latest.json", "KEY", ""});
  EXPECT_TRUE(get_app_meta().updates_configured);
  remember_updater_settings(UpdaterSettings{"https://example.com/latest.json", "", ""});
  EXPECT_FALSE(get_app_meta().updates_configured);
}

}  // namespace
}  // namespace penlore
