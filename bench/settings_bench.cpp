// Desktop settings and child-process environment benchmark:
//   - `load_desktop_settings` on a full settings file (every key present,
//     an unknown key beside them) under a temporary HOME: median and 90th
//     percentile of --loads runs;
//   - `git --version` started through `run_process`, side by side: runs
//     alternate between the plain start-up environment and the same
//     environment with the six proxy variables of a custom proxy in the
//     overlay; medians of --spawns runs each and their ratio.
//
//   settings_bench [--loads 2000] [--spawns 400]
//
// See bench/README.md for measured figures.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/settings/desktop_settings.h"
#include "commands/settings/proxy.h"
#include "utils/child_environment.h"
#include "utils/process.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;
using namespace penlore;
using Clock = std::chrono::steady_clock;

namespace {

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

double spawn_git_version() {
  auto start = Clock::now();
  auto run = run_process(ProcessSpec{"git", {"--version"}, {}, {}}, std::chrono::seconds(30));
  double took = micros_since(start);
  if (!run || run->exit_code != 0) {
    std::fprintf(stderr, "git --version failed\n");
    std::exit(1);
  }
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  int loads = 2000;
  int spawns = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--loads")) loads = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--spawns")) spawns = std::atoi(argv[i + 1]);
  }

  const fs::path home = bench::make_temp_dir("penlore-settings-bench");
  setenv("HOME", home.c_str(), 1);
  DesktopSettings settings;
  settings.autostart = true;
  settings.proxy_mode = ProxyMode::custom;
  settings.proxy_url = "http://proxy.example.com:3128";
  if (!save_desktop_settings(settings)) return 1;
  auto text = read_utf8_file(desktop_settings_path());
  if (!text || !write_whole_file(desktop_settings_path(), *text + "unknown_key = 1\n")) return 1;

  std::vector<double> load_times;
  for (int i = 0; i < loads; ++i) {
    auto start = Clock::now();
    DesktopSettings loaded = load_desktop_settings();
    load_times.push_back(micros_since(start));
    if (loaded.proxy_mode != ProxyMode::custom) return 1;
  }
  fmt::print("load_desktop_settings: median {:.1f} us, p90 {:.1f} us ({} loads)\n", bench::median(load_times),
             percentile(load_times, 0.9), loads);

  take_environment_snapshot();
  const auto overlay = proxy_environment(ProxyMode::custom, settings.proxy_url);
  std::vector<double> plain, with_overlay;
  spawn_git_version();  // warm the page cache and PATH lookup
  for (int i = 0; i < spawns; ++i) {
    set_environment_overlay({});
    plain.push_back(spawn_git_version());
    set_environment_overlay(overlay);
    with_overlay.push_back(spawn_git_version());
  }
  const double a = bench::median(plain);
  const double b = bench::median(with_overlay);
  fmt::print("git --version through run_process: median {:.0f} us plain, {:.0f} us with the proxy overlay, "
             "ratio {:.3f} ({} runs each, alternating; {} variables in the environment)\n",
             a, b, b / a, spawns, child_environment_base()->size());

  fs::remove_all(home);
  return 0;
}
