// Favorites benchmark: under a temporary HOME, writes 1,000 Markdown files of
// 64 KiB each in the data directory and marks each as a favorite (one item
// file each), then reports the median of --runs runs of
//   - `list_favorites` over the 1,000 (the store loaded, each file's head
//     read, titles, previews and times made, the list sorted), the answer
//     written as JSON;
//   - `get_favorite_status` of one favorite whose item file is present.
//
//   favorites_bench [--runs 30] [--keep]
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
#include "commands/favorites/favorites.h"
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
    if (arg == "--runs" && i + 1 < argc)
      runs = std::stoi(argv[++i]);
    else if (arg == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  const fs::path home = bench::make_temp_dir("favorites-bench");
  setenv("HOME", home.c_str(), 1);
  const fs::path data_dir = home / ".penlore";
  std::string body = "---\ntitle: Note\nupdated: 2024-01-01T00:00:00+00:00\n---\n# Heading\n\n";
  while (body.size() < 64 * 1024) body += "A line of a note that fills the file up to its size.\n";
  body.resize(64 * 1024);
  for (int i = 0; i < 1000; ++i) {
    const std::string rel = fmt::format("notes/manual/note-{:04}.md", i);
    fs::create_directories((data_dir / rel).parent_path());
    std::ofstream(data_dir / rel, std::ios::binary) << body;
    FavoriteRecord record{"sync:" + rel, rel, {}, {}, "note", {}};
    if (!write_favorite_record(data_dir, record)) fail("cannot mark " + rel);
  }

  std::vector<double> listing, status;
  for (int r = 0; r < runs; ++r) {
    listing.push_back(timed([&] {
      auto listed = list_favorites(data_dir);
      if (!listed || listed->size() != 1000) fail("listing failed");
      if (json_text(Json(*listed)).empty()) fail("empty answer");
    }));
    status.push_back(timed([&] {
      auto marked = get_favorite_status(data_dir, "notes/manual/note-0500.md", std::nullopt);
      if (!marked || !*marked) fail("status failed");
    }));
  }
  std::printf("list_favorites, 1,000 favorites of 64 KiB: median %.2f ms over %d runs\n",
              bench::median(listing), runs);
  std::printf("get_favorite_status, item file present: median %.3f ms over %d runs\n",
              bench::median(status), runs);
  if (!keep)
    fs::remove_all(home);
  else
    std::printf("kept %s\n", home.c_str());
  return 0;
}
