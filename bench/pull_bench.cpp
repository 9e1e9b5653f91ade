// Pull benchmark: a second machine takes in many new notes from a local bare
// remote. Machine A, a data directory under a temporary HOME, pushes N new
// notes (in folders of 500, a few lines each) with the sync; machine B,
// which has an index of what it held before, takes them in. For each size,
// wall time (and processor time of the process and its children) of
//   - `git pull` of the same commits into a copy of B (the yardstick);
//   - the pull of the sync alone (`pull_with_report`: the fetch, the checks,
//     the merge, the move of the working tree), on another copy of B;
//   - the whole sync of B (`commit_and_sync`: the commit that finds nothing,
//     the pull, the push with nothing to send), on a third copy;
//   - the indexing of what came in (`reindex_all` of that copy's index),
//     as notes per second, against a first full index of the same folder
//     (`rebuild_index`);
//   - a sync with nothing to do right after, against `git pull && git push`;
//   - the sync button (`sync_to_git`: the mirrors, the pull, the index of
//     what came in, the commit that finds nothing, the push) on a fourth
//     copy, and the button again with nothing to do, against `git pull &&
//     git push`;
//   - a join: a machine just set up (the layout and the setup's commit)
//     whose first sync takes the remote's whole history, against `git pull`
//     into a repository just made.
// Each copy is made with `cp -a` before its run, outside the time.
//
//   pull_bench [--notes 2500,10000,46000] [--runs 3] [--disk-writer] [--keep]
//   pull_bench --notes 10000 --idle 15
//
// --idle N times only the button with nothing to do: B takes the new notes
// in and indexes them once, then `git pull && git push` and the button take
// turns N times on B itself (nothing changes between them), each turn
// printed, then the medians.
// --disk-writer runs another program beside it that writes to a file on the
// same file system all the while (1 MiB blocks, the file cut back every
// 512 MiB). The largest size runs once. See bench/README.md for the figures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/sync/manual_sync.h"
#include "storage/files/files.h"
#include "storage/index/database.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"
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

struct Timing {
  double wall = 0;
  double cpu = 0;
};

Timing measured(const std::function<void()>& fn) {
  const double cpu_before = bench::cpu_with_children_ms();
  Timing t;
  t.wall = bench::timed(fn);
  t.cpu = bench::cpu_with_children_ms() - cpu_before;
  return t;
}

struct Series {
  std::vector<double> wall, cpu;
  void add(const Timing& t) {
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
  Timing median() const { return {bench::median(wall), bench::median(cpu)}; }
};

// A data directory with the layout whose remote is `origin`.
void make_machine(const fs::path& root, const fs::path& origin) {
  shell("git init -q -b main " + quoted(root));
  if (!create_layout(root).ok()) bench::fail("no layout at " + root.string());
  shell("git -C " + quoted(root) + " remote add origin " + quoted(origin));
  testing::write_file(root / ".metadata/config.toml",
                      "lang = \"en\"\n\n[git]\nremote = \"" + origin.string() +
                          "\"\nbranch = \"main\"\n");
}

SyncOutcome synced(const fs::path& root, const std::string& message) {
  auto outcome = commit_and_sync(root, message);
  if (!outcome.ok() || !outcome->pushed || outcome->postponed || outcome->refusal) {
    bench::fail("the sync of " + root.string() + " failed: " +
                (outcome.ok() ? outcome->push_error.value_or(outcome->postponed.value_or(""))
                              : outcome.error()));
  }
  return *outcome;
}

void write_notes(const fs::path& root, int first, int count) {
  for (int n = first; n < first + count; ++n) {
    testing::write_file(root / "notes/manual" / ("set-" + std::to_string(n / 500)) /
                            ("note-" + std::to_string(n) + ".md"),
                        "# Note " + std::to_string(n) + "\n\nA line of text about topic " +
                            std::to_string(n % 97) + ".\n");
  }
}

// Whether the index of `root` has a row for `rel`.
bool indexed(const fs::path& root, const fs::path& rel) {
  auto db = open_existing_index(root);
  if (!db.ok()) return false;
  auto stmt = db->prepare("SELECT 1 FROM documents WHERE file_path = ?1");
  if (!stmt.ok() || !stmt->bind(1, rel.generic_string()).ok()) return false;
  auto row = stmt->step();
  return row.ok() && *row;
}

// The sync button on `root`, which must answer `expected`.
void pressed(const fs::path& root, const std::string& expected) {
  auto answer = sync_to_git(root);
  if (!answer.ok() || *answer != expected) {
    bench::fail("the sync button answered " + (answer.ok() ? *answer : answer.error()));
  }
}

std::vector<int> sizes_of(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) sizes.push_back(std::atoi(part.c_str()));
  return sizes;
}

// Another program writing to `file` until it is ended: 1 MiB blocks, the
// file cut back to nothing every 512 MiB.
pid_t start_disk_writer(const fs::path& file) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  std::vector<char> block(1 << 20, 'x');
  for (;;) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) ::_exit(1);
    for (int i = 0; i < 512; ++i) std::fwrite(block.data(), 1, block.size(), out);
    std::fclose(out);
  }
}

void print_row(int size, const char* what, const Timing& git, const Timing& ours) {
  std::printf("%8d  %-36s %8.0f ms %8.0f ms %6.2fx   CPU %7.0f ms %7.0f ms %6.2fx\n", size, what,
              git.wall, ours.wall, ours.wall / git.wall, git.cpu, ours.cpu, ours.cpu / git.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {2500, 10000, 46000};
  int runs = 3;
  bool keep = false;
  bool disk_writer = false;
  int idle_turns = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--notes") && i + 1 < argc) sizes = sizes_of(argv[++i]);
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--keep")) keep = true;
    if (!std::strcmp(argv[i], "--disk-writer")) disk_writer = true;
    if (!std::strcmp(argv[i], "--idle") && i + 1 < argc) idle_turns = std::atoi(argv[++i]);
  }
  const fs::path work = bench::make_temp_dir("ppb");
  const fs::path home = work / "home";
  setenv("HOME", home.c_str(), 1);
  setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  testing::write_file(home / ".gitconfig",
                      "[user]\n\tname = Bench\n\temail = bench@example.invalid\n"
                      "[init]\n\tdefaultBranch = main\n");
  const pid_t writer = disk_writer ? start_disk_writer(work / "other-program.bin") : 0;

  if (keep) std::printf("kept in %s\n", work.c_str());
  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  std::printf("load average %.2f %.2f %.2f%s\n", load[0], load[1], load[2],
              disk_writer ? ", another program writing to the disk" : "");
  std::printf("%8s  %-36s %11s %11s %7s   %-28s\n", "notes", "", "git", "Penlore", "ratio",
              "processor time");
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
    if (!rebuild_index(b).ok()) bench::fail("no index of B");
    write_notes(a, 10, size);
    synced(a, "new notes");
    const fs::path last_note = fs::path("notes/manual") / ("set-" + std::to_string((size + 9) / 500)) /
                               ("note-" + std::to_string(size + 9) + ".md");

    if (idle_turns > 0) {
      pressed(b, "Pulled latest");
      Series git_idle, button_idle;
      for (int turn = 0; turn < idle_turns; ++turn) {
        git_idle.add(measured([&] {
          shell("git -C " + quoted(b) + " pull -q --no-rebase origin main && git -C " +
                quoted(b) + " push -q origin HEAD:main 2>/dev/null");
        }));
        button_idle.add(measured([&] { pressed(b, "No changes"); }));
        std::printf("%8d  turn %-31d %8.0f ms %8.0f ms %6.2fx   CPU %7.0f ms %7.0f ms %6.2fx\n",
                    size, turn + 1, git_idle.wall.back(), button_idle.wall.back(),
                    button_idle.wall.back() / git_idle.wall.back(), git_idle.cpu.back(),
                    button_idle.cpu.back(), button_idle.cpu.back() / git_idle.cpu.back());
      }
      print_row(size, "the button with nothing to do", git_idle.median(), button_idle.median());
      std::fflush(stdout);
      std::error_code ec;
      if (!keep) fs::remove_all(dir, ec);
      continue;
    }
    const int times = size >= 40000 ? 1 : runs;
    Series git_pull, pull, sync, indexing, first_index, git_idle, idle, git_join, join, button,
        button_idle;
    const fs::path copy = dir / "copy";
    auto fresh_copy = [&] {
      shell("rm -rf " + quoted(copy) + " && cp -a " + quoted(b) + " " + quoted(copy));
    };
    for (int run = 0; run < times; ++run) {
      fresh_copy();
      git_pull.add(measured(
          [&] { shell("git -C " + quoted(copy) + " pull -q --no-rebase origin main"); }));

      fresh_copy();
      pull.add(measured([&] {
        SyncRunScope one_sync;
        if (!pull_with_report(copy).pulled) bench::fail("the pull did not pull");
      }));
      if (!fs::exists(copy / last_note)) bench::fail("the pull did not take the new notes in");

      fresh_copy();
      sync.add(measured([&] { synced(copy, "note: nothing new"); }));
      if (!fs::exists(copy / last_note)) bench::fail("the sync did not take the new notes in");
      indexing.add(measured([&] {
        auto db = open_index(copy);
        if (!db.ok() || !reindex_all(*db, copy).ok()) bench::fail("no index of what came in");
      }));
      idle.add(measured([&] {
        if (synced(copy, "note: nothing new").committed) bench::fail("a sync with nothing new committed");
      }));
      git_idle.add(measured([&] {
        shell("git -C " + quoted(copy) + " pull -q --no-rebase origin main && git -C " +
              quoted(copy) + " push -q origin HEAD:main 2>/dev/null");
      }));
      first_index.add(measured([&] {
        if (!rebuild_index(copy).ok()) bench::fail("no first index");
      }));

      fresh_copy();
      button.add(measured([&] { pressed(copy, "Pulled latest"); }));
      if (!indexed(copy, last_note)) bench::fail("the sync button did not index the new notes");
      button_idle.add(measured([&] { pressed(copy, "No changes"); }));

      const fs::path fresh = dir / "fresh";
      shell("rm -rf " + quoted(fresh) + " && git init -q -b main " + quoted(fresh));
      git_join.add(measured([&] {
        shell("git -C " + quoted(fresh) + " pull -q --no-rebase " + quoted(origin) + " main");
      }));
      shell("rm -rf " + quoted(fresh));
      make_machine(fresh, origin);
      if (!commit_all(fresh, kSetupCommitMessage).ok()) bench::fail("no setup commit");
      join.add(measured([&] { synced(fresh, "note: first sync"); }));
      shell("rm -rf " + quoted(copy) + " " + quoted(fresh));
    }
    print_row(size, "pull of the new notes", git_pull.median(), pull.median());
    print_row(size, "  the whole sync", git_pull.median(), sync.median());
    print_row(size, "join of the remote", git_join.median(), join.median());
    print_row(size, "sync with nothing to do", git_idle.median(), idle.median());
    print_row(size, "the sync button, indexing included", git_pull.median(), button.median());
    print_row(size, "the button with nothing to do", git_idle.median(), button_idle.median());
    const Timing taken = indexing.median(), first = first_index.median();
    std::printf("%8d  %-36s %8.0f notes/s (%.0f ms), a first full index %8.0f notes/s (%.0f ms)\n",
                size, "indexing of the notes pulled", size / taken.wall * 1000, taken.wall,
                (size + 10) / first.wall * 1000, first.wall);
    std::fflush(stdout);
    std::error_code ec;
    if (!keep) fs::remove_all(dir, ec);
  }
  if (writer > 0) {
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  std::error_code ec;
  if (!keep) fs::remove_all(work, ec);
  return 0;
}
