// Secret masking benchmark: `redact_secrets` on a short git error, on a large
// text that holds no secret (a long answer or a sync log's detail) and on the
// same text with a secret every few kilobytes. Reports MB/s, median of --runs.
//
//   redact_bench [--mb 8] [--runs 9]
//
// See bench/README.md for measured figures.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "utils/redact.h"

using namespace penlore;

namespace {

std::string prose(size_t bytes) {
  static const std::string line =
      "remote: Counting objects: 100% (12/12), done. Writing notes/2026/12/index.md at "
      "https://github.com/owner/repo.git; password reset for user 42 — 索引を更新しました\n";
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

double median_ms(int runs, const std::string& text) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    times.push_back(bench::timed([&] {
      std::string masked = redact_secrets(text);
      if (masked.empty()) std::abort();
    }));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 8;
  int runs = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mb") == 0) mb = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  const std::string short_error =
      "fatal: Authentication failed for 'https://github.com/owner/repo.git/'\n";
  const std::string clean = prose(mb << 20);
  std::string secrets = clean;
  for (size_t at = 0; at + 64 < secrets.size(); at += 4096) {
    secrets.replace(at, 30, "token=abc ghs_0123456789abcdef0");
  }
  const double short_ms = median_ms(runs * 1000, short_error);
  fmt::print("short git error: {:.1f} us\n", short_ms * 1000);
  const std::pair<const char*, const std::string*> texts[] = {{"no secret", &clean},
                                                              {"secret every 4 KB", &secrets}};
  for (const auto& [name, text] : texts) {
    const double ms = median_ms(runs, *text);
    fmt::print("{} MB, {}: {:.1f} ms, {:.0f} MB/s\n", mb, name, ms,
               double(text->size()) / (1 << 20) / (ms / 1000));
  }
}
