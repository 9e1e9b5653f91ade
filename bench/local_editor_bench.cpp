// Local editor benchmark: under a temporary HOME, a ~/.claude folder with
// one folder of N entries (a tenth of them folders, names in mixed case,
// some non-ASCII) and an 8 MiB file, then reports the median of --runs runs
// of
//   - `list_editor_directory` of that folder, the answer written as JSON;
//   - `read_editor_home_file` of the 8 MiB file, the answer written as JSON.
//
//   local_editor_bench [--entries 5000] [--runs 30] [--keep]
//
// See bench/README.md for measured figures.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/editor/local_editor.h"
#include "lib/json.h"

namespace fs = std::filesystem;
using namespace penlore;

using bench::fail;
using bench::timed;

int main(int argc, char** argv) {
  size_t entries = 5000;
  int runs = 30;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--entries" && i + 1 < argc) entries = std::stoul(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (arg == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--entries N] [--runs N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  const fs::path home = bench::make_temp_dir("local-editor-bench");
  setenv("HOME", home.c_str(), 1);
  const fs::path folder = home / ".claude/projects";
  fs::create_directories(folder);
  for (size_t i = 0; i < entries; ++i) {
    const std::string name = fmt::format("{}{:05}{}", i % 3 == 0 ? "Note-" : (i % 7 == 0 ? "\xC3\xA9t\xC3\xA9-" : "note-"),
                                         (i * 7919) % entries, i % 10 == 0 ? "" : ".md");
    if (i % 10 == 0) {
      fs::create_directory(folder / name);
    } else {
      std::ofstream(folder / name) << "# " << name << "\n";
    }
  }
  std::string big(8 * 1024 * 1024, 'x');
  for (size_t i = 0; i < big.size(); i += 80) big[i] = '\n';
  std::ofstream(home / ".claude/big.md", std::ios::binary) << big;

  std::vector<double> listing, reading;
  for (int r = 0; r < runs; ++r) {
    listing.push_back(timed([&] {
      auto listed = list_editor_directory("claude", "projects");
      if (!listed || listed->size() != entries) fail("listing failed");
      if (json_text(Json(*listed)).empty()) fail("empty answer");
    }));
    reading.push_back(timed([&] {
      auto text = read_editor_home_file("claude", "big.md");
      if (!text || text->size() != big.size()) fail("read failed");
      if (json_text(Json(std::move(*text))).size() < big.size()) fail("short answer");
    }));
  }
  std::printf("list_editor_directory, %zu entries: median %.2f ms over %d runs\n", entries,
              bench::median(listing), runs);
  std::printf("read_editor_home_file, 8 MiB: median %.2f ms over %d runs\n", bench::median(reading), runs);
  if (!keep) fs::remove_all(home);
  else std::printf("kept %s\n", home.c_str());
  return 0;
}
