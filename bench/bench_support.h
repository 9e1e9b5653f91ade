// Small helpers shared by the benchmark programs: a temporary folder, a
// timing, the median of a set of timings and the `rg -l` reference run.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace penlore::bench {

// A new, empty folder under the system's temporary folder; ends the program
// when none can be made.
inline std::filesystem::path make_temp_dir(const char* prefix) {
  std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return templ;
}

// Milliseconds that `fn` took, by the steady clock.
inline double timed(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Ends the program when a measured call did not do what it should.
inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Processor time (user and system) of the whole process so far, in
// milliseconds.
inline double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The same with that of the children the process waited for (and of
// theirs), in milliseconds.
inline double cpu_with_children_ms() {
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return process_cpu_ms() + ms(children.ru_utime) + ms(children.ru_stime);
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Runs `rg -l WORD` over those of `folders` (relative to `root`) that exist,
// with its output discarded, and waits for it.
template <typename Folders>
void run_rg(const std::filesystem::path& root, const char* word, const Folders& folders) {
  std::vector<std::string> args = {"rg", "-l", word};
  for (const char* folder : folders) {
    if (std::filesystem::exists(root / folder)) args.push_back((root / folder).string());
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "cannot run rg\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace penlore::bench
