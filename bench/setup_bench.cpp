// Setup and connection benchmark: under a temporary HOME, with a local bare
// repository as the remote, reports the median wall time of
//   - `get_cli_status` with an executable `penlore` on PATH that prints its
//     version;
//   - `run_setup` (the setup wizard's body) for a local-only setup with both
//     assistants chosen, each run on a new data directory and new assistant
//     folders;
//   - `post_init_remote_sync` after a setup, against an empty remote (one
//     push) and against a remote that already holds a commit (fetch, rebase
//     and push), each run on a new data directory and a new remote;
//   - `test_remote_sync` against the remote (two commits, each pulled and
//     pushed).
//
//   setup_bench [--runs 9] [--keep]
//
// The temporary HOME is removed at the end unless --keep is given. See
// bench/README.md for measured figures.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/ai/cli_tool.h"
#include "commands/setup/remote_init_sync.h"
#include "commands/setup/setup_wizard.h"
#include "commands/sync/remote_test.h"
#include "lib/events.h"

namespace fs = std::filesystem;
using namespace penlore;
using Clock = std::chrono::steady_clock;

namespace {

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median over `runs` of `measured`, each run after `prepare` (untimed).
double median_time(int runs, const std::function<void()>& prepare,
                   const std::function<void()>& measured) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    measured();
    times.push_back(seconds_since(start));
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--keep")) {
      keep = true;
    }
  }

  const fs::path home = bench::make_temp_dir("penlore-setup-bench");
  setenv("HOME", home.c_str(), 1);
  setenv("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  write_text(home / ".gitconfig",
             "[user]\n\tname = Bench\n\temail = bench@example.invalid\n"
             "[init]\n\tdefaultBranch = main\n");
  const fs::path tool = home / "bin" / "penlore";
  write_text(tool, "#!/bin/sh\necho \"penlore 1.0.112\"\n");
  chmod(tool.c_str(), 0755);
  const std::string path = (home / "bin").string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);

  const fs::path root = home / ".penlore";
  const fs::path origin = home / "origin.git";
  const fs::path seed = home / "seed";
  auto events = std::make_shared<RecordingEmitter>();
  auto fresh_setup = [&](const std::string& url, std::vector<std::string> editors) {
    fs::remove_all(root);
    fs::remove_all(home / ".claude");
    fs::remove_all(home / ".cursor");
    fs::remove(home / ".claude.json");
    events->clear();
    return run_setup(root, events, InitRequest{"en", url, {}, {}, std::move(editors)});
  };
  auto fresh_remote = [&](bool with_history) {
    fs::remove_all(origin);
    shell("git init -q --bare -b main '" + origin.string() + "'");
    if (!with_history) return;
    fs::remove_all(seed);
    shell("git init -q -b main '" + seed.string() + "' && cd '" + seed.string() +
          "' && mkdir -p notes/manual && echo '# Remote' > notes/manual/remote.md && git add -A && "
          "git commit -qm remote && git push -q '" +
          origin.string() + "' main");
  };

  bool ok = true;
  const double cli = median_time(
      runs, [] {}, [&] { ok &= get_cli_status().version_matches; });
  const double setup = median_time(
      runs, [] {},
      [&] {
        ok &= fresh_setup("", {"claude", "cursor"}).success;
      });
  const double sync_empty = median_time(
      runs,
      [&] {
        fresh_remote(false);
        (void)fresh_setup(origin.string(), {});
      },
      [&] { ok &= post_init_remote_sync(root).ok(); });
  const double sync_history = median_time(
      runs,
      [&] {
        fresh_remote(true);
        (void)fresh_setup(origin.string(), {});
      },
      [&] { ok &= post_init_remote_sync(root).ok(); });
  const double connection = median_time(
      runs, [] {}, [&] { ok &= test_remote_sync(root).ok(); });

  std::printf("runs: %d (median wall time)\n", runs);
  std::printf("get_cli_status, tool present:            %8.1f ms\n", cli * 1e3);
  std::printf("setup, local only, both assistants:      %8.1f ms\n", setup * 1e3);
  std::printf("post-setup sync, empty remote:           %8.1f ms\n", sync_empty * 1e3);
  std::printf("post-setup sync, remote with history:    %8.1f ms\n", sync_history * 1e3);
  std::printf("test_remote_sync:                        %8.1f ms\n", connection * 1e3);
  if (!ok) std::printf("some run did not succeed\n");

  if (!keep) fs::remove_all(home);
  return ok ? 0 : 1;
}
