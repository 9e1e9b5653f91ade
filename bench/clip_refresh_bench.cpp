// Clipboard history refresh benchmark: writes a data directory with 10,000
// clips (every third one a screenshot clip with its PNG beside it) in dated
// folders under a temporary HOME and measures, for each filter of the
// clipboard page ("all", "text", "image"), the refresh of 110 rows the page
// runs when 100 rows are shown: `list_files_page` of `clips` with offset 0
// and limit 100, then offset 100 and limit 10. The first listing (which
// builds the index) is run once before and reported apart. Each figure is
// taken twice: without the file watcher (every listing refreshes the clips
// folder) and with it running as in the application (a listing handles the
// watcher's queued events instead; the first one after the watcher started
// runs the full reindex, timed apart).
//
//   clip_refresh_bench [--clips 10000] [--runs 15] [--keep]
//
// The temporary HOME is removed at the end unless --keep is given. See
// bench/README.md for measured figures.
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/files/listing.h"
#include "running_watcher.h"

namespace fs = std::filesystem;
using namespace penlore;
using bench::timed;

namespace {

constexpr int64_t kBaseSeconds = 1735689600;  // 2025-01-01T00:00:00Z
constexpr uint64_t kShown = 100;
constexpr uint64_t kMore = 10;

void write_file(const fs::path& path, const std::string& text, int64_t mtime) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  utimes(path.c_str(), times);
}

// The clips as the watcher writes them: one folder per day, 100 clips a day.
void write_clips(const fs::path& root, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int64_t t = kBaseSeconds + static_cast<int64_t>(i) * 600;
    const std::string day =
        fmt::format("2025-{:02}-{:02}", 1 + (i / 100) / 28 % 12, 1 + (i / 100) % 28);
    const std::string stem =
        fmt::format("{:02}-{:02}-{:02}-clip-{:05}", i / 3600 % 24, i / 60 % 60, i % 60, i);
    const fs::path folder = root / "clips" / day;
    const std::string date = fmt::format("2025-01-01T00:00:00+00:00");
    if (i % 3 == 0) {
      write_file(folder / (stem + ".png"), std::string(2048, '\x7f'), t);
      write_file(folder / (stem + ".md"),
                 fmt::format("---\ndate: {}\nsource: clipboard-image\nwidth: 1280\nheight: "
                             "800\n---\n\n![Screenshot]({}.png)\n",
                             date, stem),
                 t);
    } else {
      const std::string body =
          fmt::format("copied text number {} with a few more words to make a line {}\n", i,
                      std::string(i % 400, 'x'));
      write_file(folder / (stem + ".md"),
                 fmt::format("---\ndate: {}\nsource: clipboard\nchars: {}\n---\n\n{}", date,
                             body.size(), body),
                 t);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t clips = 10000;
  int runs = 15;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--clips" && i + 1 < argc)
      clips = std::stoul(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc)
      runs = std::stoi(argv[++i]);
    else if (arg == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--clips N] [--runs N] [--keep]\n", argv[0]);
      return 2;
    }
  }

  const fs::path home = bench::make_temp_dir("clip-refresh-bench");
  setenv("HOME", home.c_str(), 1);
  setenv("TZ", "UTC", 1);
  const fs::path root = home / ".penlore";
  fs::create_directories(root / ".metadata");
  std::printf("writing %zu clips: %.0f ms\n", clips, timed([&] { write_clips(root, clips); }));
  std::printf("first listing (builds the index): %.0f ms\n",
              timed([&] { (void)list_files_page(root, "clips", 0, kShown, std::nullopt); }));

  const std::optional<std::string> filters[] = {std::nullopt, std::string("all"),
                                                std::string("text"), std::string("image")};
  // The figures of one set-up.
  auto report = [&](const char* setup) {
    for (const auto& filter : filters) {
      std::vector<double> samples;
      uint64_t rows = 0;
      for (int r = 0; r < runs; ++r) {
        samples.push_back(timed([&] {
          auto first = list_files_page(root, "clips", 0, kShown, filter);
          auto more = list_files_page(root, "clips", kShown, kMore, filter);
          if (!first || !more) bench::fail("a listing failed");
          rows = first->entries.size() + more->entries.size();
        }));
      }
      std::sort(samples.begin(), samples.end());
      std::printf(
          "%-10s refresh of %llu rows, clipKind %-7s median %7.1f ms, p90 %7.1f ms over %d runs\n",
          setup, static_cast<unsigned long long>(rows),
          filter ? fmt::format("\"{}\":", *filter).c_str() : "(none):", bench::median(samples),
          samples[samples.size() * 9 / 10], runs);
    }
  };
  report("no watcher");
  {
    // The watcher as the running application starts it; the first listing
    // after it is in place runs the full reindex and arms it.
    const bench::RunningWatcher watcher(root);
    std::printf("first listing after the watcher started: %.0f ms\n",
                timed([&] { (void)list_files_page(root, "clips", 0, kShown, std::nullopt); }));
    report("watcher");
  }

  if (!keep)
    fs::remove_all(home);
  else
    std::printf("kept %s\n", home.c_str());
  return 0;
}
