// Pull benchmark: a second machine takes in many new notes from a local bare
// remote. Machine A, a data directory under a temporary HOME, pushes N new
// notes (in folders of 500, a few lines each) with the sync; then, for each
// size, wall times of
//   - `git pull` of the same commits into a copy of machine B (the yardstick);
//   - the sync of B (`commit_and_sync`: a commit that finds nothing, the pull
//     with its checks and the move of the working tree, a push with nothing
//     to send), on another copy of B made the same way;
//   - a join: a machine just set up (the layout and the setup's commit) whose
//     first sync takes the remote's whole history, against `git pull` into
//     a repository just made.
// Each copy is made with `cp -a` before its run, outside the time.
//
//   pull_bench [--notes 2500,10000,46000] [--runs 3] [--keep]
//
// The largest size runs once. See bench/README.md for the figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/remote/remote_history.h"
#include "temp_home.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) bench::fail("failed: " + command);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A data directory with the layout whose remote is `origin`.
void make_machine(const fs::path& root, const fs::path& origin) {
  shell("git init -q -b main " + quoted(root));
  if (!create_layout(root).ok()) bench::fail("no layout at " + root.string());
  shell("git -C " + quoted(root) + " remote add origin " + quoted(origin));
  testing::write_file(root / ".metadata/config.toml",
                      "lang = \"en\"\n\n[git]\nremote = \"" + origin.string() +
                          "\"\nbranch = \"main\"\n");
}

void synced(const fs::path& root, const std::string& message) {
  auto outcome = commit_and_sync(root, message);
  if (!outcome.ok() || !outcome->pushed || outcome->postponed || outcome->refusal) {
    bench::fail("the sync of " + root.string() + " failed: " +
                (outcome.ok() ? outcome->push_error.value_or(outcome->postponed.value_or(""))
                              : outcome.error()));
  }
}

void write_notes(const fs::path& root, int first, int count) {
  for (int n = first; n < first + count; ++n) {
    testing::write_file(root / "notes/manual" / ("set-" + std::to_string(n / 500)) /
                            ("note-" + std::to_string(n) + ".md"),
                        "# Note " + std::to_string(n) + "\n\nA line of text about topic " +
                            std::to_string(n % 97) + ".\n");
  }
}

std::vector<int> sizes_of(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::atoi(part.c_str()));
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {2500, 10000, 46000};
  int runs = 3;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--notes") && i + 1 < argc) sizes = sizes_of(argv[++i]);
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--keep")) keep = true;
  }
  const fs::path work = bench::make_temp_dir("ppb");
  const fs::path home = work / "home";
  setenv("HOME", home.c_str(), 1);
  setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  testing::write_file(home / ".gitconfig",
                      "[user]\n\tname = Bench\n\temail = bench@example.invalid\n"
                      "[init]\n\tdefaultBranch = main\n");

  if (keep) std::printf("kept in %s\n", work.c_str());
  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("%8s  %-28s %10s %10s %7s\n", "notes", "", "git pull", "Penlore", "ratio");
  for (int size : sizes) {
    const fs::path dir = work / std::to_string(size);
    const fs::path origin = dir / "origin.git";
    const fs::path a = dir / "a", b = dir / "b";
    shell("git init -q --bare -b main " + quoted(origin));
    make_machine(a, origin);
    make_machine(b, origin);
    write_notes(a, 0, 10);
    synced(a, "base");
    synced(b, kSetupCommitMessage);
    write_notes(a, 10, size);
    synced(a, "new notes");

    const int times = size >= 40000 ? 1 : runs;
    std::vector<double> git_pull, sync, git_join, join;
    for (int run = 0; run < times; ++run) {
      const fs::path copy = dir / "copy";
      shell("rm -rf " + quoted(copy) + " && cp -a " + quoted(b) + " " + quoted(copy));
      git_pull.push_back(bench::timed(
          [&] { shell("git -C " + quoted(copy) + " pull -q --no-rebase origin main"); }));
      shell("rm -rf " + quoted(copy) + " && cp -a " + quoted(b) + " " + quoted(copy));
      sync.push_back(bench::timed([&] { synced(copy, "note: nothing new"); }));
      if (!fs::exists(copy / "notes/manual" / ("set-" + std::to_string(size / 500)) /
                      ("note-" + std::to_string(size) + ".md"))) {
        bench::fail("the sync did not take the new notes in");
      }

      const fs::path fresh = dir / "fresh";
      shell("rm -rf " + quoted(fresh) + " && git init -q -b main " + quoted(fresh));
      git_join.push_back(bench::timed([&] {
        shell("git -C " + quoted(fresh) + " pull -q --no-rebase " + quoted(origin) + " main");
      }));
      shell("rm -rf " + quoted(fresh));
      make_machine(fresh, origin);
      if (!commit_all(fresh, kSetupCommitMessage).ok()) bench::fail("no setup commit");
      join.push_back(bench::timed([&] { synced(fresh, "note: first sync"); }));
      shell("rm -rf " + quoted(copy) + " " + quoted(fresh));
    }
    const double pulled = bench::median(git_pull), taken = bench::median(sync);
    const double git_joined = bench::median(git_join), joined = bench::median(join);
    std::printf("%8d  %-28s %8.0f ms %8.0f ms %6.2fx\n", size, "pull of the new notes", pulled,
                taken, taken / pulled);
    std::printf("%8d  %-28s %8.0f ms %8.0f ms %6.2fx\n", size, "join of the remote", git_joined,
                joined, joined / git_joined);
    std::fflush(stdout);
    std::error_code ec;
    if (!keep) fs::remove_all(dir, ec);
  }
  std::error_code ec;
  if (!keep) fs::remove_all(work, ec);
  return 0;
}
