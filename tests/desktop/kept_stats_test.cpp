// The dashboard's statistics kept between refreshes while the file watcher
// keeps the index and its walk: after every kind of change the figures are
// those the files and git give, and a refresh starts git only once the
// packs changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "command_call.h"
#include "commands/dashboard/repository_figures.h"
#include "commands/dashboard/stats.h"
#include "git_fixtures.h"
#include "lib/json.h"
#include "running_watcher.h"
#include "sync/remote/repo_queries.h"
#include "temp_home.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_result;
using testing::run_shell;
using testing::sh_quote;
using testing::write_file;

// The figures as the files and git give them, without a watcher.
std::string files_and_git_figures(const fs::path& root) {
  Stats stats;
  stats.conversations = count_md_files(root / "conversations");
  stats.manuals = count_md_files(root / "notes/manual");
  stats.scratch_notes = count_md_files(root / "notes/scratch");
  stats.clips = count_md_files(root / "clips");
  stats.plans = count_md_files(root / "plans");
  stats.tracked_files = count_tracked_files(root);
  stats.total_size_kb = kib_of_bytes(tracked_files_size(root));
  stats.repository_size_kb = kib_of_bytes(repository_size(root));
  return Json(stats).dump();
}

std::string program_on_path(const std::string& name) {
  std::string path = std::getenv("PATH");
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return name;
}

class KeptStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    // A `git` first on PATH that notes each run and hands it on.
    const fs::path bin = home.path() / "bin";
    write_file(bin / "git", "#!/bin/sh\necho \"$1\" >> " + sh_quote((home.path() / "git-runs").string()) +
                                "\nexec " + sh_quote(program_on_path("git")) + " \"$@\"\n");
    fs::permissions(bin / "git", fs::perms::owner_all);
    saved_path = std::getenv("PATH");
    wrapped_path = bin.string() + ":" + saved_path;
  }
  void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }

  void git(const std::string& args) {
    ASSERT_EQ(run_shell("git -C " + sh_quote(root) + " " + args), 0) << args;
  }

  // The figures get_stats answers, and how many times it started git.
  std::string kept_figures(int& git_runs) {
    fs::remove(home.path() / "git-runs");
    setenv("PATH", wrapped_path.c_str(), 1);
    const std::string figures = command_result("get_stats").dump();
    setenv("PATH", saved_path.c_str(), 1);
    std::ifstream runs(home.path() / "git-runs");
    git_runs = 0;
    for (std::string line; std::getline(runs, line);) ++git_runs;
    return figures;
  }

  testing::TempHome home;
  const fs::path root = home.data_dir();
  std::string saved_path;
  std::string wrapped_path;
  testing::RunningWatcher watcher;
};

TEST_F(KeptStatsTest, EveryRefreshGivesTheFiguresOfTheFilesAndGitStartingGitOnlyForNewPacks) {
  const char* notes[] = {"conversations/c1.md", "conversations/2024/c2.md", "notes/manual/a.md",
                         "notes/scratch/s.md",  "clips/2024-06-01/k.md",    "plans/p.md",
                         "imports/i.md",        "notes/daily/d.md",         "README.md"};
  for (const char* rel : notes) write_file(root / rel, std::string("# ") + rel + "\nwords\n");
  write_file(root / "clips/screen.png", std::string(3000, 'p'));
  write_file(root / "favorites/items/f.json", "{}");
  write_file(root / ".gitignore", ".metadata/\n.backups/\n*.log\n");
  write_file(root / ".metadata/config.toml", "lang = \"en\"\n");
  git("init -q -b main");
  git("add -A");
  git("commit -q -m init");
  watcher.start(root, nullptr);

  struct Step {
    const char* what;
    std::function<void()> change;
    // Whether git is started for it (the packs changed).
    int git_runs;
  };
  const std::vector<Step> steps = {
      {"start", [] {}, 1},
      {"a note written in place", [&] { write_file(root / "notes/manual/a.md", std::string(5000, 'a')); }, 0},
      {"a note saved by a rename",
       [&] { ASSERT_TRUE(write_file_atomically(root / "notes/scratch/s.md", "short").ok()); }, 0},
      {"a note removed", [&] { fs::remove(root / "conversations/2024/c2.md"); }, 0},
      {"a picture added", [&] { write_file(root / "clips/screen2.png", std::string(7000, 'q')); }, 0},
      {"an ignored file", [&] { write_file(root / "clips/debug.log", std::string(900, 'l')); }, 0},
      {"an ignored file tracked all the same",
       [&] {
         write_file(root / "clips/kept.log", std::string(1200, 'k'));
         git("add -f clips/kept.log");
         git("commit -q -m kept");
       },
       0},
      {"a link to a picture",
       [&] { fs::create_symlink("screen2.png", root / "clips/link.png"); }, 0},
      {"files kept on this machine",
       [&] {
         write_file(root / ".backups/old.md", "old");
         write_file(root / ".metadata/extra.txt", std::string(500, 'x'));
       },
       0},
      {"a committed note in a new folder",
       [&] {
         write_file(root / "notes/manual/sub/new.md", "# New\n");
         git("add -A");
         git("commit -q -m new");
       },
       0},
      {"the objects packed", [&] { git("gc -q"); }, 1},
      {"an ignored file removed", [&] { fs::remove(root / "clips/debug.log"); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    ASSERT_TRUE(watcher.settle());
    int git_runs = 0;
    const std::string kept = kept_figures(git_runs);
    EXPECT_EQ(kept, files_and_git_figures(root));
    EXPECT_EQ(git_runs, step.git_runs);
  }
}

// The repository's figures read from its own files are git's: the index's
// entries before the first commit, after it and after a conflict, the object
// store loose and packed; a split index is left to git.
TEST(RepositoryFiguresTest, AnswersAsGitDoes) {
  testing::TempHome home;
  testing::write_git_identity(home.path());
  const fs::path root = home.data_dir();
  auto git = [&](const std::string& args) {
    ASSERT_EQ(run_shell("git -C " + sh_quote(root) + " " + args + " >/dev/null 2>&1"), 0) << args;
  };
  write_file(root / "a.md", "a");
  git("init -q -b main");
  RepositoryFigures figures;
  auto same_as_git = [&](const char* when) {
    EXPECT_EQ(figures.index_entries(root), count_tracked_files(root)) << when;
    EXPECT_EQ(figures.object_store_bytes(root), repository_size(root)) << when;
  };
  same_as_git("no commit");
  for (int i = 0; i < 3; ++i) write_file(root / ("n" + std::to_string(i) + ".md"), std::string(2000 + i, 'n'));
  git("add -A");
  git("commit -q -m first");
  same_as_git("first commit");
  // Both sides change one note: its entry stands three times in the index.
  git("checkout -q -b other");
  write_file(root / "n0.md", "theirs");
  git("commit -q -am theirs");
  git("checkout -q main");
  write_file(root / "n0.md", "ours");
  git("commit -q -am ours");
  (void)run_shell("git -C " + sh_quote(root) + " merge -q other >/dev/null 2>&1");
  same_as_git("a conflict");
  git("merge --abort");
  git("gc -q");
  same_as_git("packed");
  git("update-index --split-index");
  EXPECT_EQ(figures.index_entries(root), std::nullopt);
}

}  // namespace
}  // namespace penlore
