// The clipboard watcher's poll on the real X clipboard, by the main thread's
// processor time: with a 3840x2160 PNG held by `xclip` and left unchanged, a
// poll that asks for the image only after an owner change (it asks for the
// text alone) beside the fetch of the image on every poll. Needs a display
// and xclip:
//
//   xvfb-run -a build/bench/clipboard_poll_bench [--runs 30]
//
// The main thread runs the GTK loop and nothing else; the polls run on a
// thread of their own, as the watcher's do, and read the main thread's
// processor clock around each poll. See bench/README.md for figures.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "commands/clips/clip_store.h"
#include "commands/clips/clipboard_watch.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/services.h"
#include "utils/png_image.h"

namespace fs = std::filesystem;
using namespace penlore;
using bench::median;

namespace {

constexpr uint32_t kWidth = 3840;
constexpr uint32_t kHeight = 2160;

// A screenshot-like picture: flat panels with noisy "text" rows.
std::string screenshot_pixels() {
  std::mt19937 rng(1);
  std::string rgba(size_t(kWidth) * kHeight * 4, '\0');
  for (uint32_t y = 0; y < kHeight; ++y) {
    const bool text_row = (y / 12) % 3 == 1;
    for (uint32_t x = 0; x < kWidth; ++x) {
      char* p = &rgba[(size_t(y) * kWidth + x) * 4];
      const char shade = static_cast<char>(x < kWidth / 5 ? 0x30 : 0xf0);
      const char ink = text_row && (rng() % 4 == 0) ? static_cast<char>(0x20) : shade;
      p[0] = p[1] = ink;
      p[2] = static_cast<char>(ink + 8);
      p[3] = static_cast<char>(0xff);
    }
  }
  return rgba;
}

double cpu_ms(clockid_t clock) {
  struct timespec t {};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::stoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
      return 2;
    }
  }
  if (!gtk_init_check(&argc, &argv)) bench::fail("no display");
  gtk::mark_main_thread();
  gtk::GtkClipboardAccess clipboard;
  clipboard.follow_owner();

  const fs::path dir = bench::make_temp_dir("clipboard-poll-bench");
  const fs::path png_path = dir / "screen.png";
  {
    auto png = encode_png_rgba(kWidth, kHeight, screenshot_pixels());
    if (!png) bench::fail("cannot encode the picture");
    std::ofstream(png_path, std::ios::binary) << *png;
    std::printf("PNG of %ux%u: %zu bytes\n", kWidth, kHeight, png->size());
  }
  // xclip serves the selection from a process of its own until it loses it.
  // It stops answering after one large transfer, so each fetch of the
  // ungated polls gets a new one: the bytes moved are the same.
  std::string path_text = png_path.string();
  pid_t xclip = 0;
  auto take_clipboard = [&] {
    if (xclip) {
      kill(xclip, SIGTERM);
      waitpid(xclip, nullptr, 0);
    }
    const char* args[] = {"xclip",     "-quiet", "-selection",      "clipboard", "-t",
                          "image/png", "-i",     path_text.c_str(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const std::uint64_t before = clipboard.owner_changes().value_or(0);
    const int spawned =
        posix_spawnp(&xclip, "xclip", &quiet, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) bench::fail("cannot run xclip");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clipboard.owner_changes().value_or(before + 1) == before) {
      if (std::chrono::steady_clock::now() > deadline)
        bench::fail("xclip never took the clipboard");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The old owner's end and the new one's start may come as two changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };

  clockid_t main_clock;
  pthread_getcpuclockid(pthread_self(), &main_clock);
  std::vector<double> ungated_cpu, ungated_wall, gated_cpu, gated_wall;
  int missed = 0;  // fetches that gave no image within the time-out
  std::thread polls([&] {
    take_clipboard();
    const std::optional<std::uint64_t> owner = clipboard.owner_changes();
    for (int r = 0; r < runs; ++r) {
      const double cpu = cpu_ms(main_clock);
      gated_wall.push_back(bench::timed([&] {
        // The owner did not change: the image is not asked for.
        if (clipboard.owner_changes() != owner) bench::fail("the owner changed");
        (void)clipboard.watch_text(std::chrono::seconds(2), kMaxWatchedTextBytes);
      }));
      gated_cpu.push_back(cpu_ms(main_clock) - cpu);
    }
    for (int r = 0; r < runs; ++r) {
      take_clipboard();
      const double cpu = cpu_ms(main_clock);
      bool read = false;
      const double wall = bench::timed([&] {
        auto image = clipboard.watch_image(std::chrono::seconds(2), kMaxScreenshotPixels);
        (void)clipboard.watch_text(std::chrono::seconds(2), kMaxWatchedTextBytes);
        read = image.content && image.content->width == kWidth && image.content->height == kHeight;
      });
      if (!read) {
        ++missed;
        continue;
      }
      ungated_wall.push_back(wall);
      ungated_cpu.push_back(cpu_ms(main_clock) - cpu);
    }
    gtk::run_on_main([] { gtk_main_quit(); });
  });
  gtk_main();
  polls.join();
  kill(xclip, SIGTERM);
  waitpid(xclip, nullptr, 0);
  fs::remove_all(dir);

  std::printf("%-52s main thread %7.2f ms, wall %7.2f ms (%d of %d fetches gave no image)\n",
              "poll, image fetched on every poll", median(ungated_cpu), median(ungated_wall),
              missed, runs);
  std::printf("%-52s main thread %7.2f ms, wall %7.2f ms\n",
              "poll, image asked for only after an owner change", median(gated_cpu),
              median(gated_wall));
  return 0;
}
