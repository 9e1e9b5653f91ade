// Clipboard history benchmark: writes a clips folder of 10,000 clips (a
// third of them screenshots' Markdown files) under a temporary HOME and
// reports medians of
//   - `save_clipboard_now` with the clips present, beside the duplicate scan
//     it makes (the newest date folders) and the walk of every clip it
//     replaced;
//   - `get_clipboard_status` (counts every clip);
//   - `save_clipboard_image` of a 3840x2160 screenshot (PNG and both files);
//   - a `clipKind` page of 100 clips beside an unfiltered page of 100, both
//     from the index, and the same page read from every clip's head.
//
//   clipboard_bench [--clips 10000] [--per-day 100] [--runs 15] [--keep]
//
// The data directory is no git repository: the commit threads the saves
// start end at once, and each run waits for them before the next. The
// temporary HOME is removed at the end unless --keep is given. See
// bench/README.md for measured figures.
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/clips/clip_store.h"
#include "commands/clips/clipboard_watch.h"
#include "commands/files/listing.h"
#include "lib/thread_guard.h"

namespace fs = std::filesystem;
using namespace penlore;
using bench::median;
using bench::timed;

namespace {

constexpr int64_t kBaseSeconds = 1735689600;  // 2025-01-01T00:00:00Z

void write_clip(const fs::path& path, const std::string& text, int64_t mtime) {
  std::ofstream(path, std::ios::binary) << text;
  struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  utimes(path.c_str(), times);
}

// `clips` clips, `per_day` to a date folder, one in three a screenshot.
void write_clips(const fs::path& root, size_t clips, size_t per_day) {
  for (size_t i = 0; i < clips; ++i) {
    const int64_t t = kBaseSeconds + static_cast<int64_t>(i / per_day) * 86400 +
                      static_cast<int64_t>(i % per_day) * 60;
    const fs::path day =
        root / "clips" /
        fmt::format("2025-{:02}-{:02}", 1 + (i / per_day) / 28, 1 + (i / per_day) % 28);
    if (i % per_day == 0) fs::create_directories(day);
    if (i % 3 == 0) {
      write_clip(
          day / fmt::format("{:05}-screenshot.md", i),
          fmt::format("---\ndate: 2025-01-01T00:00:00+00:00\nsource: clipboard-image\n"
                      "width: 1920\nheight: 1080\n---\n\n![screenshot]({:05}-screenshot.png)\n",
                      i),
          t);
    } else {
      write_clip(day / fmt::format("{:05}-copied_text.md", i),
                 fmt::format("---\ndate: 2025-01-01T00:00:00+00:00\nsource: clipboard\nchars: 60\n"
                             "---\n\ncopied text number {} with a few more words in it\n",
                             i),
                 t);
    }
  }
}

// A screenshot-like picture: flat panels with noisy "text" rows.
std::string screenshot_pixels(uint32_t width, uint32_t height, unsigned seed) {
  std::mt19937 rng(seed);
  std::string rgba(size_t(width) * height * 4, '\0');
  for (uint32_t y = 0; y < height; ++y) {
    const bool text_row = (y / 12) % 3 == 1;
    for (uint32_t x = 0; x < width; ++x) {
      char* p = &rgba[(size_t(y) * width + x) * 4];
      const char shade = static_cast<char>(x < width / 5 ? 0x30 : 0xf0);
      const char ink = text_row && (rng() % 4 == 0) ? static_cast<char>(0x20) : shade;
      p[0] = ink;
      p[1] = ink;
      p[2] = static_cast<char>(ink + 8);
      p[3] = static_cast<char>(0xff);
    }
  }
  return rgba;
}

void settle() {
  if (!wait_for_background_work(std::chrono::seconds(60))) bench::fail("background work hangs");
}

void report(const char* what, const std::vector<double>& samples) {
  std::printf("%-62s median %8.2f ms\n", what, median(samples));
}

}  // namespace

int main(int argc, char** argv) {
  size_t clips = 10000;
  size_t per_day = 100;
  int runs = 15;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--clips" && i + 1 < argc)
      clips = std::stoul(argv[++i]);
    else if (arg == "--per-day" && i + 1 < argc)
      per_day = std::max<size_t>(1, std::stoul(argv[++i]));
    else if (arg == "--runs" && i + 1 < argc)
      runs = std::max(1, std::stoi(argv[++i]));
    else if (arg == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--clips N] [--per-day N] [--runs N] [--keep]\n", argv[0]);
      return 2;
    }
  }

  const fs::path home = bench::make_temp_dir("clipboard-bench");
  setenv("HOME", home.c_str(), 1);
  setenv("TZ", "UTC", 1);
  const fs::path root = home / ".penlore";
  write_clips(root, clips, per_day);
  std::printf("clips folder: %zu clips, %zu a day\n", clips, per_day);

  std::vector<double> save, scan, full_walk, status;
  for (int r = 0; r < runs; ++r) {
    save.push_back(timed([&] {
      if (!save_clipboard_now(root, fmt::format("a new text, run {}, that no clip holds", r)))
        bench::fail("save failed");
    }));
    settle();
    scan.push_back(
        timed([&] { (void)collect_clip_text_files(root / "clips", kDuplicateScanDepth + 1); }));
    full_walk.push_back(timed([&] { (void)collect_clip_text_files(root / "clips", SIZE_MAX); }));
    status.push_back(timed([&] {
      if (get_clipboard_status(root).clips_count < clips) bench::fail("short count");
    }));
  }
  report("save_clipboard_now (target 50 ms)", save);
  report("  its duplicate scan: newest date folders", scan);
  report("  the walk of every clip it replaced", full_walk);
  report("get_clipboard_status (target 30 ms)", status);

  const std::string pixels = screenshot_pixels(3840, 2160, 1);
  std::vector<double> image;
  for (int r = 0; r < std::min(runs, 7); ++r) {
    image.push_back(timed([&] {
      if (!save_clipboard_image(root, 3840, 2160, pixels)) bench::fail("image save failed");
    }));
    settle();
  }
  report("save_clipboard_image 3840x2160 (target 1 s, off the main thread)", image);

  // The first page builds the index; the pages after it read it.
  if (!list_files_page(root, "clips", 0, 100, std::nullopt)) bench::fail("no index");
  std::vector<double> unfiltered, texts, images, disk_texts;
  std::mt19937 rng(3);
  std::uniform_int_distribution<uint64_t> offset(0, clips / 3 - 100);
  for (int r = 0; r < runs; ++r) {
    const uint64_t at = offset(rng);
    unfiltered.push_back(timed([&] {
      if (list_files_page(root, "clips", at, 100, std::nullopt)->entries.size() != 100)
        bench::fail("short page");
    }));
    texts.push_back(timed([&] {
      if (list_files_page(root, "clips", at, 100, std::string("text"))->entries.size() != 100)
        bench::fail("short text page");
    }));
    disk_texts.push_back(
        timed([&] { (void)list_folder_from_disk(root, "clips", at, 100, ClipKind::text); }));
    images.push_back(timed([&] {
      if (list_files_page(root, "clips", at, 100, std::string("image"))->entries.size() != 100)
        bench::fail("short image page");
    }));
  }
  report("page of 100 clips, unfiltered", unfiltered);
  report("page of 100 clips, clipKind text (target 1.3x unfiltered)", texts);
  report("page of 100 clips, clipKind image (target 1.3x unfiltered)", images);
  report("  the text page from every clip's head, as it was", disk_texts);
  std::printf("ratios: text %.2f, image %.2f\n", median(texts) / median(unfiltered),
              median(images) / median(unfiltered));

  if (!keep)
    fs::remove_all(home);
  else
    std::printf("kept %s\n", home.c_str());
  return 0;
}
