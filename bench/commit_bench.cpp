// Committing one changed note in a large data directory, against git itself.
//
//   commit_bench [--n 20000] [--runs 5] [--copied] [--keep]
//
// Writes N notes (every tenth with a front matter) over the content folders
// of a new repository under a temporary HOME and commits them once. Then,
// `--runs` times, side by side and in alternating order, whole processes
// started the same way (through `sh -c`): one note is changed and this
// program, started again as `commit_bench --commit-in DIR`, commits it with
// `commit_all`; another note is changed and `git add -A && git commit`
// commits it. Prints the medians and their ratio, the same with `commit_all`
// called inside this process, the start of this program alone (started as
// `commit_bench --start-only`, which loads it and returns: the part of the
// process figure that the running application pays once, at its own
// launch), and the median of a timestamp pass over every note. Beside each
// process's wall time, the CPU time (user and system) of the processes it
// started; and the load average before and after.
//
// With `--copied`, then, `--runs` times: the repository copied with `cp -a`
// (every file with a new inode and change time, as a data folder copied to
// another disk or machine), one note changed and committed in the copy by
// this program started again, then another and committed again; against
// `git add -A && git commit` of one changed note in another such copy.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "storage/files/files.h"
#include "storage/files/notes.h"
#include "sync/commit_sync.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

constexpr const char* kFolders[] = {"conversations", "notes/manual", "clips", "plans", "imports"};

std::string note_text(size_t i) {
  std::string text;
  if (i % 10 == 0) text += "---\ndate: 2024-05-01T10:00:00+02:00\n---\n\n";
  text += "# Note " + std::to_string(i) + "\n\n";
  for (int line = 0; line < 40; ++line) {
    text += "line " + std::to_string(line) + " of note " + std::to_string(i) +
            " with some words about the project and its code\n";
  }
  return text;
}

fs::path note_path(const fs::path& root, size_t i) {
  return root / kFolders[i % std::size(kFolders)] / ("d" + std::to_string(i / 500)) /
         ("note-" + std::to_string(i) + ".md");
}

void sh(const std::string& command) {
  if (std::system(command.c_str()) != 0) bench::fail("failed: " + command);
}

double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs `command`, adding its wall and CPU milliseconds to `wall` and `cpu`.
void run_timed(const std::string& command, std::vector<double>& wall, std::vector<double>& cpu) {
  const double cpu_before = children_cpu_ms();
  wall.push_back(bench::timed([&] { sh(command); }));
  cpu.push_back(children_cpu_ms() - cpu_before);
}

std::string load_average() {
  auto text = read_file_bytes("/proc/loadavg");
  return text ? text->substr(0, text->find(' ', text->find(' ') + 1)) : "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--start-only") return 0;
  if (argc == 3 && std::string(argv[1]) == "--commit-in") {
    auto outcome = commit_all(argv[2], "bench");
    if (!outcome.ok()) std::fprintf(stderr, "commit_all failed: %s\n", outcome.error().c_str());
    return outcome.ok() && outcome->committed ? 0 : 1;
  }
  size_t n = 20000;
  int runs = 5;
  bool copied = false;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--n" && i + 1 < argc) {
      n = std::stoul(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else if (arg == "--copied") {
      copied = true;
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: commit_bench [--n 20000] [--runs 5] [--copied] [--keep]\n");
      return 2;
    }
  }
  const fs::path home = bench::make_temp_dir("penlore-commit-bench");
  setenv("HOME", home.c_str(), 1);
  for (const char* var : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) setenv(var, "Bench", 1);
  for (const char* var : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
    setenv(var, "b@example.com", 1);
  const fs::path root = home / ".penlore";
  const std::string git = "git -C '" + root.string() + "' ";
  sh("git init -q -b main '" + root.string() + "'");
  if (!create_layout(root).ok()) bench::fail("create_layout failed");
  for (size_t i = 0; i < n; ++i) {
    const fs::path path = note_path(root, i);
    fs::create_directories(path.parent_path());
    if (!write_whole_file(path, note_text(i)).ok()) bench::fail("cannot write " + path.string());
  }
  // Packed, as in a repository that has lived a while; else the first commit
  // finds 20,000 loose objects and starts an automatic gc, which goes on in
  // the background while the runs are timed.
  sh(git + "add -A && " + git + "gc -q && " + git + "commit -q -m first");
  std::printf("N = %zu notes, %d runs side by side, load average %s\n", n, runs,
              load_average().c_str());

  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> ours_cpu;
  std::vector<double> theirs_cpu;
  size_t changed = 0;
  auto change_one = [&](const fs::path& in = fs::path()) {
    const fs::path path = note_path(in.empty() ? root : in, (changed++ * 7919) % n);
    auto text = read_file_bytes(path);
    if (!text.ok() || !write_whole_file(path, *text + "one more line\n").ok()) {
      bench::fail("cannot change " + path.string());
    }
  };
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<double> in_process;
  std::vector<double> start_only;
  auto run_ours = [&] {
    change_one();
    run_timed("'" + self + "' --commit-in '" + root.string() + "'", ours, ours_cpu);
    start_only.push_back(bench::timed([&] { sh("'" + self + "' --start-only"); }));
    change_one();
    in_process.push_back(bench::timed([&] {
      auto outcome = commit_all(root, "bench");
      if (!outcome.ok() || !outcome->committed) bench::fail("commit_all did not commit");
    }));
  };
  auto run_git = [&] {
    change_one();
    run_timed(git + "add -A && " + git + "commit -q -m bench", theirs, theirs_cpu);
  };
  for (int r = 0; r < runs; ++r) {
    if (r % 2 == 0) {
      run_ours();
      run_git();
    } else {
      run_git();
      run_ours();
    }
  }
  // For comparison: the timestamp pass over every note, as the commit made it
  // before it asked git's status what changed.
  std::vector<double> full_pass;
  for (int r = 0; r < runs; ++r) {
    full_pass.push_back(bench::timed([&] { (void)fill_today_timestamps(root); }));
  }
  const double a = bench::median(ours);
  const double b = bench::median(theirs);
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
  const double pair_ratio = bench::median(ratios);
  std::printf("commit_all, one changed note, process:   %8.1f ms  (CPU %.1f ms)\n", a,
              bench::median(ours_cpu));
  std::printf("git add -A && git commit, one changed:    %8.1f ms  (CPU %.1f ms)\n", b,
              bench::median(theirs_cpu));
  std::printf("ratio %.2f; median of the pairs' ratios %.2f\n", a / b, pair_ratio);
  std::printf("commit_all inside this process:          %8.1f ms\n", bench::median(in_process));
  std::printf("this program's start alone, process:     %8.1f ms\n", bench::median(start_only));
  std::printf("timestamp pass over every note (before): %8.1f ms\n", bench::median(full_pass));
  if (copied) {
    std::vector<double> first;
    std::vector<double> second;
    std::vector<double> git_first;
    std::vector<double> first_cpu;
    std::vector<double> second_cpu;
    std::vector<double> git_first_cpu;
    const fs::path copy = home / "copy";
    auto commit_in_copy = [&](std::vector<double>& wall, std::vector<double>& cpu) {
      change_one(copy);
      run_timed("'" + self + "' --commit-in '" + copy.string() + "'", wall, cpu);
    };
    for (int r = 0; r < runs; ++r) {
      sh("cp -a '" + root.string() + "' '" + copy.string() + "'");
      commit_in_copy(first, first_cpu);
      commit_in_copy(second, second_cpu);
      fs::remove_all(copy);
      sh("cp -a '" + root.string() + "' '" + copy.string() + "'");
      change_one(copy);
      const std::string in_copy = "git -C '" + copy.string() + "' ";
      run_timed(in_copy + "add -A && " + in_copy + "commit -q -m bench", git_first, git_first_cpu);
      fs::remove_all(copy);
    }
    std::printf("copied with cp -a, first commit_all, process: %8.1f ms  (CPU %.1f ms)\n",
                bench::median(first), bench::median(first_cpu));
    std::printf("copied with cp -a, second commit_all:        %8.1f ms  (CPU %.1f ms)\n",
                bench::median(second), bench::median(second_cpu));
    std::printf("copied with cp -a, git add -A && git commit: %8.1f ms  (CPU %.1f ms)\n",
                bench::median(git_first), bench::median(git_first_cpu));
  }
  std::printf("load average after: %s\n", load_average().c_str());
  std::error_code ec;
  if (!keep) fs::remove_all(home, ec);
  return 0;
}
