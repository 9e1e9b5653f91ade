// What the looks at a repository's own folder cost each sync, with many
// loose objects (libgit2 never packs; git's automatic upkeep packs from
// about 6,700 on):
//   - the look for damage a power cut left (`repository_damage`): the first
//     of a process, then again with nothing changed, then after one new
//     object;
//   - the look at `.git`'s folders taken before and after each git run that
//     writes (`look_at_git_folders`), and the flush of the folders changed
//     since, with nothing changed.
//
//   repository_looks_bench [--objects 10000] [--runs 9]
//
// The objects are written by `git hash-object -w` (git's own default: no
// flush). Median wall time of `--runs` runs each, after the first look.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "sync/git/git_dir_flush.h"
#include "sync/repository_damage.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) bench::fail("failed: " + command);
}

}  // namespace

int main(int argc, char** argv) {
  int objects = 10000;
  int runs = 9;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--objects") && i + 1 < argc) objects = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
  }
  const fs::path work = bench::make_temp_dir("penlore-looks-bench");
  const fs::path repo = work / "repo";
  shell("git init -q -b main '" + repo.string() + "'");
  std::string list;
  for (int i = 0; i < objects; ++i) {
    const fs::path file = work / "files" / ("f" + std::to_string(i));
    fs::create_directories(file.parent_path());
    if (!write_whole_file(file, "object " + std::to_string(i) + "\n").ok()) bench::fail("write");
    list += file.string() + "\n";
  }
  if (!write_whole_file(work / "list", list).ok()) bench::fail("write");
  shell("git -C '" + repo.string() + "' hash-object -w --stdin-paths < '" + (work / "list").string() +
        "' > /dev/null");
  const fs::path git_dir = repo / ".git";
  // Past the step within which a folder just changed is looked at again.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  double load[3] = {0, 0, 0};
  (void)getloadavg(load, 3);
  std::printf("%d loose objects, load average %.2f %.2f %.2f\n", objects, load[0], load[1], load[2]);
  const double first = bench::timed([&] {
    if (!repository_damage(repo, git_dir).empty()) bench::fail("damage found");
  });
  std::vector<double> again, after_one, folders, flush;
  for (int run = 0; run < runs; ++run) {
    again.push_back(bench::timed([&] { (void)repository_damage(repo, git_dir); }));
    shell("echo 'one more " + std::to_string(run) + "' | git -C '" + repo.string() +
          "' hash-object -w --stdin > /dev/null");
    after_one.push_back(bench::timed([&] { (void)repository_damage(repo, git_dir); }));
    GitFolderLook look;
    folders.push_back(bench::timed([&] { look = look_at_git_folders(repo); }));
    flush.push_back(bench::timed([&] { (void)flush_changed_git_folders(repo, look); }));
  }
  std::printf("look for damage, the first of a process:  %8.2f ms\n", first);
  std::printf("look for damage, nothing changed:         %8.2f ms\n", bench::median(again));
  std::printf("look for damage, after one new object:    %8.2f ms\n", bench::median(after_one));
  std::printf("look at .git's folders (before a git run): %7.2f ms\n", bench::median(folders));
  std::printf("flush of the folders changed, none:       %8.2f ms\n", bench::median(flush));
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
