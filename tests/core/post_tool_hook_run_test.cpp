// Runs the installed post-edit hook command the way Claude Code does: with
// `sh -c`, the tool call as JSON on standard input, in a sandbox data
// directory that is a real git repository with a local bare remote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "inject/settings_hook.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::write_file;

// Runs `sh -c command` in `cwd` with `input` on standard input and `path` as
// PATH; returns the shell's exit status.
int run_sh(const std::string& command, const std::string& input, const fs::path& cwd,
           const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("PATH", path.c_str(), 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  const char* data = input.data();
  size_t left = input.size();
  while (left > 0) {
    const ssize_t n = write(fds[1], data, left);
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Output of a git command in `repo`, trailing line break removed.
std::string git_out(const fs::path& repo, const std::string& args) {
  const fs::path out = repo.parent_path() / "git-out.txt";
  // Paths go through the environment: any character in them is safe there.
  setenv("GIT_OUT_REPO", repo.c_str(), 1);
  setenv("GIT_OUT_FILE", out.c_str(), 1);
  testing::run_shell("git -C \"$GIT_OUT_REPO\" " + args + " > \"$GIT_OUT_FILE\" 2>/dev/null");
  std::string text = read_file(out);
  fs::remove(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class PostToolHookRun : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path project = home.path() / "project";
  fs::path remote = home.path() / "remote.git";
  fs::path fake_bin = home.path() / "bin";
  const std::string system_path = "/usr/bin:/bin";

  // A data directory at `dir` on branch "trunk" whose config names a remote;
  // `origin` is a local bare repository. Paths are passed to git through the
  // environment so that any character in them is safe here.
  void make_data_dir(const fs::path& dir) {
    fs::create_directories(dir / ".metadata");
    fs::create_directories(project);
    write_file(dir / ".gitignore", ".metadata/\n");
    write_file(dir / ".metadata" / "config.toml",
               "lang = \"en\"\n\n[git]\nremote = \"file:///remote.git\"\nbranch = \"trunk\"\n");
    setenv("D", dir.c_str(), 1);
    setenv("R", remote.c_str(), 1);
    ASSERT_EQ(testing::run_shell("git init -q --bare \"$R\" && git init -q -b trunk \"$D\" && "
                                 "git -C \"$D\" config user.name T && "
                                 "git -C \"$D\" config user.email t@example.com && "
                                 "git -C \"$D\" remote add origin \"$R\""),
              0);
  }

  int run_hook(const fs::path& dir, const fs::path& edited, const std::string& path) {
    auto command = build_post_tool_hook_command(dir.string());
    EXPECT_TRUE(command.ok()) << command.error();
    const json call = {{"tool_name", "Write"}, {"tool_input", {{"file_path", edited.string()}}}};
    return run_sh(command.value(), call.dump(), project, path);
  }

  void make_fake_penlore(int sync_exit) {
    write_file(fake_bin / "penlore", "#!/bin/sh\necho \"$*\" >> \"" +
                                         (home.path() / "penlore.log").string() + "\"\nexit " +
                                         std::to_string(sync_exit) + "\n");
    fs::permissions(fake_bin / "penlore", fs::perms::owner_all);
  }
};

TEST_F(PostToolHookRun, CommitsAndPushesAFileInsideTheDataDirectory) {
  const fs::path dir = home.data_dir();
  make_data_dir(dir);
  write_file(dir / "notes" / "manual" / "Plan.md", "# Plan\n");

  EXPECT_EQ(run_hook(dir, dir / "notes" / "manual" / "Plan.md", system_path), 0);
  EXPECT_EQ(git_out(dir, "log --format=%s"), "auto: save Plan.md");
  EXPECT_EQ(git_out(dir, "show --name-only --format= HEAD"), ".gitignore\nnotes/manual/Plan.md");
  EXPECT_EQ(git_out(remote, "rev-parse trunk"), git_out(dir, "rev-parse HEAD"));

  // Nothing new staged: no empty commit.
  EXPECT_EQ(run_hook(dir, dir / "notes" / "manual" / "Plan.md", system_path), 0);
  EXPECT_EQ(git_out(dir, "rev-list --count HEAD"), "1");
}

TEST_F(PostToolHookRun, IgnoresFilesOutsideTheDataDirectory) {
  const fs::path dir = home.data_dir();
  make_data_dir(dir);
  write_file(dir / "notes" / "manual" / "a.md", "a\n");
  // A sibling whose name only starts like the data directory does not match.
  for (const fs::path& edited :
       {project / "main.cpp", fs::path(dir.string() + "-old") / "x.md", fs::path("")}) {
    EXPECT_EQ(run_hook(dir, edited, system_path), 0);
    EXPECT_EQ(git_out(dir, "rev-list --count HEAD"), "") << edited;
  }
}

TEST_F(PostToolHookRun, PrefersPenloreSyncAndFallsBackToGitWhenItFails) {
  const fs::path dir = home.data_dir();
  make_data_dir(dir);
  write_file(dir / "notes" / "manual" / "a.md", "a\n");
  const std::string path = fake_bin.string() + ":" + system_path;

  make_fake_penlore(0);
  EXPECT_EQ(run_hook(dir, dir / "notes" / "manual" / "a.md", path), 0);
  EXPECT_TRUE(read_file(home.path() / "penlore.log").starts_with("sync\n"));
  EXPECT_EQ(git_out(dir, "rev-list --count HEAD"), "");

  make_fake_penlore(1);
  EXPECT_EQ(run_hook(dir, dir / "notes" / "manual" / "a.md", path), 0);
  EXPECT_EQ(git_out(dir, "log --format=%s"), "auto: save a.md");
}

TEST_F(PostToolHookRun, QuotesAndDollarsInTheDataDirectoryRunNothing) {
  // Every layer's special characters: shell double quotes, command
  // substitutions, a variable, and python's single quote.
  const fs::path dir =
      home.path() / "it's \"q\" $(touch INJ1) `touch INJ2` $HOME ');open('INJ3','w');('" /
      ".penlore";
  make_data_dir(dir);
  write_file(dir / "notes" / "manual" / "a.md", "a\n");

  EXPECT_EQ(run_hook(dir, dir / "notes" / "manual" / "a.md", system_path), 0);
  EXPECT_EQ(git_out(dir, "log --format=%s"), "auto: save a.md");
  EXPECT_EQ(git_out(dir, "show --name-only --format= HEAD"), ".gitignore\nnotes/manual/a.md");
  // The branch came from config.toml read by python at the odd path.
  EXPECT_EQ(git_out(remote, "rev-parse trunk"), git_out(dir, "rev-parse HEAD"));
  for (const fs::path& place : {project, dir, home.path()}) {
    for (const char* name : {"INJ1", "INJ2", "INJ3"}) {
      EXPECT_FALSE(fs::exists(place / name)) << place / name;
    }
  }
}

TEST_F(PostToolHookRun, RefusesCharactersTheFileMatchWouldMisread) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/a\\b/.penlore", "'\\'"},
      {"/home/[ab]/.penlore", "'['"},
      {"/home/a*/.penlore", "'*'"},
      {"/home/a\nb/.penlore", "a control character (U+000A)"},
  };
  const fs::path settings = home.path() / "settings.json";
  write_file(settings, "{}");
  for (const auto& [dir, named] : cases) {
    auto command = build_post_tool_hook_command(dir);
    ASSERT_FALSE(command.ok()) << dir;
    EXPECT_NE(command.error().find("contains " + named), std::string::npos) << command.error();
    EXPECT_FALSE(install_claude_post_tool_hook(settings, dir).ok());
    EXPECT_EQ(read_file(settings), "{}");
  }
}

}  // namespace
}  // namespace penlore
