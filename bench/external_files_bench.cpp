// External files benchmark: under a temporary HOME, writes 200 text files
// outside the data directory and an 8 MiB Markdown file, records the 200 in
// the external files index, then reports the median of --runs runs of
//   - `list_external_files` with 200 entries (each file resolved and its
//     metadata read, the list sorted and the index written back), the answer
//     written as JSON;
//   - `open_external_file` of the 8 MiB file (read, index read, recorded and
//     written), the answer written as JSON.
//
//   external_files_bench [--runs 30] [--keep]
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
#include "commands/editor/external_files.h"
#include "lib/json.h"

namespace fs = std::filesystem;
using namespace penlore;

using bench::fail;
using bench::timed;

int main(int argc, char** argv) {
  int runs = 30;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (arg == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  const fs::path home = bench::make_temp_dir("external-files-bench");
  setenv("HOME", home.c_str(), 1);
  for (int i = 0; i < 200; ++i) {
    const fs::path file = home / fmt::format("projects/p{:02}/docs/notes-{:03}.md", i % 20, i);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "# Notes " << i << "\n";
    if (!open_external_file(file.string())) fail("cannot open " + file.string());
  }
  std::string big(8 * 1024 * 1024, 'x');
  for (size_t i = 0; i < big.size(); i += 80) big[i] = '\n';
  const fs::path big_file = home / "projects/big.md";
  std::ofstream(big_file, std::ios::binary) << big;

  std::vector<double> listing, opening;
  for (int r = 0; r < runs; ++r) {
    listing.push_back(timed([&] {
      auto listed = list_external_files();
      if (!listed || listed->size() != 200) fail("listing failed");
      if (json_text(Json(*listed)).empty()) fail("empty answer");
    }));
    opening.push_back(timed([&] {
      auto opened = open_external_file(big_file.string());
      if (!opened || opened->content.size() != big.size()) fail("open failed");
      if (json_text(Json(std::move(*opened))).size() < big.size()) fail("short answer");
    }));
  }
  std::printf("list_external_files, 200 entries: median %.2f ms over %d runs\n", bench::median(listing), runs);
  std::printf("open_external_file, 8 MiB: median %.2f ms over %d runs\n", bench::median(opening), runs);
  if (!keep) fs::remove_all(home);
  else std::printf("kept %s\n", home.c_str());
  return 0;
}
