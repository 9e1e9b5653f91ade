// Folder listing benchmark: writes a data directory of 20,000 Markdown files
// (5,000 of them in notes/manual, the folder listed) under a temporary HOME
// and reports
//   - the first `list_files_page`, which builds the index;
//   - the median and 90th percentile of pages of 10 at random offsets of the
//     5,000-file folder, answered from the index;
//   - a page after one file of the folder changed (refresh of one row);
//   - a page of text clips (from the index, by their source);
//   - for comparison, the file-system listings: `list_files` of the folder,
//     recent activity and the review item.
//
//   listing_bench [--files 20000] [--folder-files 5000] [--runs 50] [--keep]
//
// The temporary HOME is removed at the end unless --keep is given. See
// bench/README.md for measured figures.
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/dashboard/activity.h"
#include "commands/files/listing.h"

namespace fs = std::filesystem;
using namespace penlore;
using Clock = std::chrono::steady_clock;
using bench::timed;

namespace {

constexpr const char* kWords[] = {"the",    "index", "function", "value",  "commit", "branch",
                                  "search", "query", "result",   "error",  "thread", "memory",
                                  "buffer", "note",  "vector",   "config", "build",  "test"};
constexpr int64_t kBaseSeconds = 1735689600;  // 2025-01-01T00:00:00Z

std::string words(std::mt19937& rng, size_t count) {
  std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += i % 12 == 0 ? "\n" : " ";
    out += kWords[word(rng)];
  }
  return out;
}

void write_note(const fs::path& path, const std::string& text, int64_t mtime) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  utimes(path.c_str(), times);
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Folder {
  const char* name;
  size_t share;  // parts of the files outside the listed folder
};

}  // namespace

int main(int argc, char** argv) {
  size_t files = 20000;
  size_t folder_files = 5000;
  int runs = 50;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--files" && i + 1 < argc) files = std::stoul(argv[++i]);
    else if (arg == "--folder-files" && i + 1 < argc) folder_files = std::stoul(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (arg == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--files N] [--folder-files N] [--runs N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  folder_files = std::min(folder_files, files);

  const fs::path home = bench::make_temp_dir("listing-bench");
  setenv("HOME", home.c_str(), 1);
  setenv("TZ", "UTC", 1);
  const fs::path root = home / ".penlore";

  std::mt19937 rng(7);
  auto start = Clock::now();
  for (size_t i = 0; i < folder_files; ++i) {
    const int64_t t = kBaseSeconds + static_cast<int64_t>(i) * 600;
    write_note(root / fmt::format("notes/manual/{:02}/note-{:05}.md", i % 40, i),
               fmt::format("---\ntitle: Note {}\ncreated: 2025-01-01T00:00:00+00:00\n---\n\n# Note {}\n\n{}\n",
                           i, i, words(rng, 150 + i % 300)),
               t);
  }
  // The rest over the other folders: conversations 8, clips 4, scratch 2,
  // plans 1 parts.
  const Folder others[] = {{"conversations", 8}, {"clips", 4}, {"notes/scratch", 2}, {"plans", 1}};
  const size_t rest = files - folder_files;
  size_t written = 0;
  for (size_t f = 0; f < std::size(others); ++f) {
    const size_t count = f + 1 == std::size(others) ? rest - written : rest * others[f].share / 15;
    for (size_t i = 0; i < count; ++i) {
      const int64_t t = kBaseSeconds + static_cast<int64_t>(i) * 300;
      const bool shot = others[f].name == std::string("clips") && i % 3 == 0;
      const std::string text =
          shot ? "---\nsource: clipboard-image\n---\n\n![Screenshot](shot.png)\n"
               : fmt::format("---\ndate: 2025-01-01\n---\n\n{}\n", words(rng, 80 + i % 2000));
      write_note(root / others[f].name / fmt::format("{:03}/item-{:05}.md", i % 100, i), text, t);
    }
    written += count;
  }
  std::printf("data directory: %zu files (%zu in notes/manual) written in %.0f ms\n", files,
              folder_files, ms_since(start));

  const std::string folder = "notes/manual";
  NotePage first;
  const double build_ms =
      timed([&] { first = *list_files_page(root, folder, 0, 10, std::nullopt); });
  std::printf("first page (builds the index): %.0f ms, total %llu\n", build_ms,
              static_cast<unsigned long long>(first.total));

  std::uniform_int_distribution<uint64_t> offset(0, folder_files > 10 ? folder_files - 10 : 0);
  std::vector<double> samples;
  for (int r = 0; r < runs; ++r) {
    const uint64_t at = r == 0 ? 0 : offset(rng);
    samples.push_back(timed([&] {
      auto page = list_files_page(root, folder, at, 10, std::nullopt);
      if (!page || page->entries.size() != std::min<uint64_t>(10, folder_files - at)) {
        std::fprintf(stderr, "unexpected page at offset %llu\n", static_cast<unsigned long long>(at));
        std::exit(1);
      }
    }));
  }
  std::sort(samples.begin(), samples.end());
  std::printf("page of 10 from the index: median %.2f ms, p90 %.2f ms over %d runs\n",
              bench::median(samples), samples[samples.size() * 9 / 10], runs);

  write_note(root / "notes/manual/00/note-00000.md", "# Changed\n\nnew text\n", kBaseSeconds + 99999999);
  std::printf("page after one file changed: %.2f ms\n",
              timed([&] { (void)list_files_page(root, folder, 0, 10, std::nullopt); }));

  std::printf("page of text clips (index): %.0f ms\n",
              timed([&] { (void)list_files_page(root, "clips", 0, 10, std::string("text")); }));
  std::printf("list_files of the folder (file system): %.0f ms\n",
              timed([&] { (void)list_files(root, folder); }));
  std::printf("recent activity: %.0f ms\n", timed([&] { (void)get_recent_activity(root); }));
  std::printf("review item: %.0f ms\n", timed([&] { (void)get_review_item(root); }));

  if (!keep) fs::remove_all(home);
  else std::printf("kept %s\n", home.c_str());
  return 0;
}
