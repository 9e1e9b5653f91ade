// Search command benchmark: the `search_all` and `fuzzy_search_files` bodies
// as the search page runs them (the index brought up to date first, every
// hit dated from its file), against `rg -l WORD` over the same folders, on an
// unchanged data directory of N Markdown notes and after ten notes changed.
// Each figure is taken twice: without the file watcher (every search runs
// the full reindex) and with it running as in the application (a search
// handles the watcher's queued events instead). The first search after the
// watcher started is timed apart: straight away, and once the watcher's
// start-up pass has armed it, and straight away while the dashboard loads
// (its statistics, recent activity and review item asked at the same moment,
// as the application does when it starts).
//
//   search_commands_bench [--n 20000] [--runs 5] [--large 2] [--home DIR] [--keep] [--quick]
//                         [--quick-start] [--startup] [--make DIR]
//
// --quick times only the quick search (`fuzzy_search_files`), without and
// with the watcher: a name found at the end of the walk, a query nothing
// matches, and (with the watcher) the name right after a note changed.
// --quick-start times the first quick search straight after the watcher
// started (its start-up pass under way), and the one after it, in the data
// directory as it is (as git left it, with the last run's index) and in a
// copy of it made with `cp -a` before each start (every file's inode and
// change time new, so the pass reads every file), and after each start
// the palette's keystrokes over the first 15 s, every one timed: "@" (every
// file), then a name typed letter by letter and taken back, and a word that
// matches nothing, one keystroke every 150 ms. --startup times only the first search after start
// while the dashboard loads and the common word with the watcher running;
// --common only the latter.
//
// --large K adds K documents of 1 MB with the common word (the newest ones,
// so among its hits) to the N notes.
//
// The data directory is made under a temporary HOME and removed at the end
// unless --keep is given; with --home DIR an earlier kept HOME is measured
// again as it is. --make DIR only makes the data directory and its index
// under the HOME DIR (bench/app_at_scale.mjs turns it into a repository). `search_documents` alone
// is timed too, to show what the command adds to the index query. Figures: bench/README.md.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "commands/dashboard/activity.h"
#include "commands/dashboard/stats.h"
#include "commands/search/quick_search.h"
#include "commands/search/search.h"
#include "lib/thread_guard.h"
#include "lib/thread_priority.h"
#include "running_watcher.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/trigram_backlog.h"
#include "sync/commit/watched_changes.h"
#include "utils/folder_walk.h"
#include "utils/text_file.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace penlore;

namespace {

// Where the notes go, with their share of N (in percent).
constexpr std::pair<const char*, int> kFolders[] = {
    {"conversations", 35}, {"notes/manual", 15}, {"notes/scratch", 10},
    {"notes/daily", 5},    {"clips", 15},        {"plans", 5},
    {"claude-config", 5},  {"cursor-config", 2}, {"imports", 8}};
constexpr const char* kSearchedFolders[] = {"conversations", "notes",         "clips",  "plans",
                                            "claude-config", "cursor-config", "imports"};
constexpr const char* kVocabulary[] = {
    "commit", "branch",  "rebase", "merge",   "index",  "query",  "thread",  "buffer",
    "vector", "string",  "parser", "render",  "widget", "tray",   "window",  "clipboard",
    "search", "snippet", "token",  "session", "plan",   "review", "release", "deploy",
    "memory", "schema",  "column", "table",   "sqlite", "remote", "push",    "pull"};
constexpr const char* kCommonWord = "function";  // in about one note of three
constexpr const char* kRareWord = "zephyrine";   // in one note of 2,000

std::string note_text(std::mt19937& rng, size_t i) {
  std::uniform_int_distribution<size_t> words(150, 1200);
  std::uniform_int_distribution<size_t> pick(0, std::size(kVocabulary) - 1);
  std::string text;
  if (i % 3 == 0)
    text +=
        "---\ntitle: Note " + std::to_string(i) + "\nupdated: 2024-05-01T10:00:00+02:00\n---\n\n";
  text += "# Note " + std::to_string(i) + "\n\n";
  const size_t n = words(rng);
  for (size_t w = 0; w < n; ++w) {
    text += kVocabulary[pick(rng)];
    text += (w % 12 == 11) ? '\n' : ' ';
  }
  if (i % 3 == 1) text += std::string("\n") + kCommonWord + " call\n";
  if (i % 2000 == 7) text += std::string("\n") + kRareWord + "\n";
  return text;
}

// A large document of about `bytes` bytes (a long conversation or an
// imported log), the common word in it now and then from its first lines on.
std::string large_text(std::mt19937& rng, size_t bytes) {
  std::uniform_int_distribution<size_t> pick(0, std::size(kVocabulary) - 1);
  std::string text = "# Large document\n\n";
  for (size_t w = 0; text.size() < bytes; ++w) {
    text += w % 500 == 100 ? kCommonWord : kVocabulary[pick(rng)];
    text += (w % 12 == 11) ? '\n' : ' ';
  }
  return text;
}

// Written after the notes, so that they are the newest and among the hits
// of every search of the common word.
void make_large_documents(const fs::path& root, size_t count) {
  std::mt19937 rng(54321);
  const char* folders[] = {"conversations", "imports"};
  for (size_t i = 0; i < count; ++i) {
    const fs::path file =
        root / folders[i % 2] / ("2024-06-01-large-" + std::to_string(i) + ".md");
    (void)write_whole_file(file, large_text(rng, size_t{1} << 20));
  }
}

void make_notes(const fs::path& root, size_t n) {
  std::mt19937 rng(12345);
  size_t i = 0;
  for (const auto& [folder, share] : kFolders) {
    fs::create_directories(root / folder);
    const size_t count = n * share / 100;
    for (size_t k = 0; k < count; ++k, ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "2024-05-%02zu-note-%06zu.md", 1 + i % 28, i);
      (void)write_whole_file(root / folder / name, note_text(rng, i));
    }
  }
}

double seconds_of(const std::function<void()>& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median_of(int runs, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) times.push_back(seconds_of(fn));
  return bench::median(std::move(times));
}

size_t hits(const Result<std::vector<SearchResult>>& result) {
  if (!result) {
    std::fprintf(stderr, "search failed: %s\n", result.error().c_str());
    std::exit(1);
  }
  return result->size();
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = 20000;
  size_t large = 0;
  int runs = 5;
  bool keep = false;
  bool quick_only = false;
  bool quick_start = false;
  bool startup_only = false;
  bool common_only = false;
  bool make_only = false;
  std::vector<std::string> words;
  std::string typed;
  fs::path home;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--n" && i + 1 < argc) {
      n = std::stoul(argv[++i]);
    } else if (arg == "--large" && i + 1 < argc) {
      large = std::stoul(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else if (arg == "--home" && i + 1 < argc) {
      home = argv[++i];
      keep = true;
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--quick") {
      quick_only = true;
    } else if (arg == "--quick-start") {
      quick_start = true;
    } else if (arg == "--startup") {
      startup_only = true;
    } else if (arg == "--common") {
      common_only = true;
    } else if (arg == "--words" && i + 1 < argc) {
      std::string_view list = argv[++i];
      while (!list.empty()) {
        const size_t comma = std::min(list.find(','), list.size());
        words.emplace_back(list.substr(0, comma));
        list.remove_prefix(std::min(list.size(), comma + 1));
      }
    } else if (arg == "--typed" && i + 1 < argc) {
      typed = argv[++i];
    } else if (arg == "--make" && i + 1 < argc) {
      home = argv[++i];
      make_only = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--n 20000] [--runs 5] [--large 2] [--home DIR] [--keep] [--quick] [--quick-start] "
                   "[--startup] [--common] [--words W,W] [--typed PHRASE] [--make DIR]\n",
                   argv[0]);
      return 2;
    }
  }

  const bool fresh = home.empty() || make_only;
  if (home.empty())
    home = fs::temp_directory_path() / ("penlore-search-bench-" + std::to_string(getpid()));
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  const fs::path root = home / ".penlore";
  if (fresh) {
    std::printf("notes: %zu in %s\n", n, root.c_str());
    std::printf("generate:                 %8.3f s\n", seconds_of([&] {
                  make_notes(root, n);
                  make_large_documents(root, large);
                }));
    if (large > 0) std::printf("large documents of 1 MB among the common word's hits: %zu\n", large);
    std::printf("reindex (rebuild):        %8.3f s\n", seconds_of([&] { (void)reindex(root); }));
    // Its trigram rows, left to a background pass, added here at once: the
    // searches below find the table complete.
    std::printf("  trigram rows afterwards %8.3f s\n", seconds_of([&] {
                  auto db = open_index(root);
                  if (db.ok()) (void)add_all_pending_trigram_rows(*db);
                }));
  }
  if (make_only) return 0;

  // Side by side: each run times the command and then `rg -l` (or the other
  // way round, alternating), so that both see the same load.
  auto paired = [&](const std::function<void()>& before, const std::function<void()>& ours,
                    const char* word, double& ours_ms, double& rg_ms) {
    std::vector<double> a;
    std::vector<double> b;
    for (int r = 0; r < runs; ++r) {
      auto run_ours = [&] {
        if (before) before();
        a.push_back(bench::timed(ours));
      };
      auto run_rg = [&] {
        b.push_back(bench::timed([&] { bench::run_rg(root, word, kSearchedFolders); }));
      };
      if (r % 2 == 0) {
        run_ours();
        run_rg();
      } else {
        run_rg();
        run_ours();
      }
    }
    ours_ms = bench::median(a);
    rg_ms = bench::median(b);
  };
  // The figures of one set-up.
  auto report = [&](const char* setup) {
    for (const char* word : {kCommonWord, kRareWord}) {
      size_t found = 0;
      double search = 0;
      double rg = 0;
      paired(
          nullptr, [&] { found = hits(search_all(root, word, std::nullopt, 30)); }, word, search,
          rg);
      const double documents =
          median_of(runs, [&] { (void)search_documents(root, word, "all", 30); });
      auto rows = search_documents(root, word, "all", 30);
      const double dating =
          median_of(runs, [&] { (void)rows_to_search_results(root, rows.value_or({})); });
      std::printf(
          "%-10s %-10s (%2zu hits): search_all %7.1f ms   search_documents %7.1f ms   dating the "
          "hits "
          "%5.2f ms"
          "   rg -l %7.1f ms   search_all / rg %.2f\n",
          setup, word, found, search, documents * 1e3, dating * 1e3, rg, search / rg);
    }
    // Ten notes rewritten before each search: their new texts are read.
    {
      std::vector<fs::path> notes;
      walk_folder((root / "notes/manual").native(), [&](const FolderEntry& entry) {
        if (entry.kind == EntryKind::file) notes.emplace_back(entry.path);
        return notes.size() < 10 ? WalkStep::go_on : WalkStep::stop;
      });
      int round = 0;
      auto change_ten = [&] {
        ++round;
        for (const auto& note : notes) {
          auto text = read_file_bytes(note);
          (void)write_whole_file(note, text.value_or("") + "edit " + std::to_string(round) + "\n");
        }
      };
      double search = 0;
      double rg = 0;
      size_t found = 0;
      paired(
          change_ten, [&] { found = hits(search_all(root, kRareWord, std::nullopt, 30)); },
          kRareWord, search, rg);
      std::printf(
          "%-10s %-10s after 10 changed files: search_all %7.1f ms   rg -l %7.1f ms   "
          "search_all / rg %.2f\n",
          setup, kRareWord, search, rg, search / rg);
    }
  };
  // The quick search: a name found only at the end of the walk, a query
  // that nothing matches (the whole walk), and with the watcher the same
  // name right after a note changed (the watcher's index write seen first).
  auto quick_search_figure = [&](const char* setup, bool watcher) {
    size_t quick = 0;
    const double fuzzy = median_of(
        runs, [&] { quick = hits(fuzzy_search_files(root, "note-0199", std::nullopt)); });
    std::printf("%-10s fuzzy_search_files note-0199 (%zu hits): %7.1f ms\n", setup, quick,
                fuzzy * 1e3);
    const double none = median_of(
        runs, [&] { quick = hits(fuzzy_search_files(root, "nothing-matches", std::nullopt)); });
    std::printf("%-10s fuzzy_search_files, nothing matches (%zu hits): %7.1f ms\n", setup, quick,
                none * 1e3);
    if (!watcher) return;
    fs::path note;
    walk_folder((root / "notes/manual").native(), [&](const FolderEntry& entry) {
      if (entry.kind == EntryKind::file) note = entry.path;
      return note.empty() ? WalkStep::go_on : WalkStep::stop;
    });
    const std::string text = read_file_bytes(note).value_or("");
    // Written in place, and saved as the application and most editors save
    // (a new file renamed over the old one: its folder is listed again).
    for (const bool renamed : {false, true}) {
      std::vector<double> times;
      for (int r = 0; r < runs; ++r) {
        const std::string edited = text + "edit " + std::to_string(r) + "\n";
        (void)(renamed ? write_file_atomically(note, edited) : write_whole_file(note, edited));
        times.push_back(bench::timed(
            [&] { quick = hits(fuzzy_search_files(root, "note-0199", std::nullopt)); }));
      }
      (void)write_whole_file(note, text);
      std::printf("%-10s fuzzy_search_files note-0199 after a note %s (%zu hits): %7.1f ms\n",
                  setup, renamed ? "saved by a rename" : "changed", quick, bench::median(times));
    }
  };
  // The data directory a start searches: as it is (`data` empty), or a
  // copy made with `cp -a` at `data` just before.
  auto folder_for_start = [&](const fs::path& data) {
    if (data.empty()) return root;
    fs::remove_all(data);
    const std::string copy = "cp -a '" + root.string() + "' '" + data.string() + "'";
    if (std::system(copy.c_str()) != 0) {
      std::fprintf(stderr, "%s failed\n", copy.c_str());
      std::exit(1);
    }
    return data;
  };
  // The first quick search after a start: the watcher starts as the
  // application starts it, and the palette's first keystroke follows at once.
  auto first_quick_search_figure = [&](const char* setup, const fs::path& data) {
    std::vector<double> first;
    std::vector<double> second;
    std::vector<double> later;
    size_t found = 0;
    size_t none = 0;
    for (int r = 0; r < runs; ++r) {
      const fs::path searched = folder_for_start(data);
      const bench::RunningWatcher watcher(searched, /*until_armed=*/false);
      first.push_back(bench::timed(
          [&] { found = hits(fuzzy_search_files(searched, "note-0199", std::nullopt)); }));
      second.push_back(bench::timed(
          [&] { none = hits(fuzzy_search_files(searched, "nothing-matches", std::nullopt)); }));
      // Once the rows the first keystroke had read in the background are in.
      (void)wait_for_background_work(std::chrono::minutes(5));
      later.push_back(bench::timed(
          [&] { none = hits(fuzzy_search_files(searched, "nothing-matches", std::nullopt)); }));
    }
    if (!data.empty()) fs::remove_all(data);
    auto figure = [](const std::vector<double>& times) {
      return fmt::format("median {:.1f} ms ({:.1f}-{:.1f})", bench::median(times),
                         *std::min_element(times.begin(), times.end()),
                         *std::max_element(times.begin(), times.end()));
    };
    std::printf("%-20s first fuzzy_search_files note-0199 after start (%zu hits): %s; the next at once,"
                " nothing matches (%zu hits): %s; one once the rows are read: %s\n",
                setup, found, figure(first).c_str(), none, figure(second).c_str(),
                figure(later).c_str());
  };
  // The palette's keystrokes in the first 15 s after a start, every one
  // timed, with the watcher started as the application starts it (after
  // its pass armed the keeper, the quick search is prepared and the commit
  // primed).
  auto keystrokes_figure = [&](const char* setup, const fs::path& data) {
    const std::vector<std::string> typed = [] {
      std::vector<std::string> queries = {""};
      const std::string name = "note-0199";
      for (size_t i = 1; i <= name.size(); ++i) queries.push_back(name.substr(0, i));
      for (size_t i = name.size() - 1; i > 0; --i) queries.push_back(name.substr(0, i));
      for (const char* word : {"q", "qz", "qzx", "qz", "q"}) queries.emplace_back(word);
      return queries;
    }();
    std::vector<double> all;
    std::vector<double> firsts;
    for (int r = 0; r < runs; ++r) {
      const fs::path searched = folder_for_start(data);
      std::vector<double> times;
      {
        const bench::RunningWatcher watcher(
            searched, /*until_armed=*/false,
            [](const fs::path& armed) {
              prepare_quick_search(armed);
              spawn_detached("commit priming", [armed] {
                lower_this_threads_priority(Background::lowest);
                prime_watched_changes(armed);
              });
            },
            prepare_quick_search);
        const auto start = std::chrono::steady_clock::now();
        for (size_t k = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(15);
             ++k) {
          const auto at = start + k * std::chrono::milliseconds(150);
          std::this_thread::sleep_until(at);
          const std::string& query = typed[k % typed.size()];
          times.push_back(
              bench::timed([&] { (void)hits(fuzzy_search_files(searched, query, 10)); }));
        }
      }
      (void)wait_for_background_work(std::chrono::minutes(5));
      firsts.push_back(times.front());
      std::string listed;
      for (const double ms : times) listed += fmt::format(" {:.0f}", ms);
      const size_t over =
          std::count_if(times.begin(), times.end(), [](double ms) { return ms > 100; });
      std::printf(
          "%-20s start %d: %zu keystrokes in 15 s, first '@' %.1f ms, slowest %.1f ms, %zu over "
          "100 ms; every one (ms):%s\n",
          setup, r + 1, times.size(), times.front(), *std::max_element(times.begin(), times.end()),
          over, listed.c_str());
      all.insert(all.end(), times.begin(), times.end());
    }
    if (!data.empty()) fs::remove_all(data);
    const size_t over = std::count_if(all.begin(), all.end(), [](double ms) { return ms > 100; });
    std::printf(
        "%-20s %d starts: first '@' median %.1f ms (%.1f-%.1f); keystrokes median %.1f ms, slowest "
        "%.1f ms, %zu of %zu over 100 ms\n",
        setup, runs, bench::median(firsts), *std::min_element(firsts.begin(), firsts.end()),
        *std::max_element(firsts.begin(), firsts.end()), bench::median(all),
        *std::max_element(all.begin(), all.end()), over, all.size());
  };
  if (quick_start) {
    first_quick_search_figure("as git left it:", fs::path());
    first_quick_search_figure("copied with cp -a:", home / ".penlore-copy");
    keystrokes_figure("as git left it:", fs::path());
    keystrokes_figure("copied with cp -a:", home / ".penlore-copy");
    if (!keep) fs::remove_all(home);
    return 0;
  }
  if (quick_only) {
    quick_search_figure("no watcher", false);
    {
      const bench::RunningWatcher watcher(root, /*until_armed=*/true);
      quick_search_figure("watcher", true);
    }
    if (!keep) fs::remove_all(home);
    return 0;
  }
  // The first search straight after start while the dashboard loads: the
  // watcher starts (its start-up pass in the background), the dashboard's
  // three commands start on threads of their own, and the search follows.
  auto startup_figure = [&] {
    double search = 0;
    double rg = 0;
    std::optional<bench::RunningWatcher> watcher;
    std::vector<std::thread> dashboard;
    auto end_dashboard = [&] {
      for (auto& thread : dashboard) thread.join();
      dashboard.clear();
    };
    paired(
        [&] {
          end_dashboard();
          watcher.reset();
          watcher.emplace(root, false);
          dashboard.emplace_back([&] { (void)get_stats(root); });
          dashboard.emplace_back([&] { (void)get_recent_activity(root); });
          dashboard.emplace_back([&] { (void)get_review_item(root); });
        },
        [&] { (void)hits(search_all(root, kRareWord, std::nullopt, 30)); }, kRareWord, search, rg);
    end_dashboard();
    watcher.reset();
    std::printf("first search after start, %-28s search_all %7.1f ms   rg -l %7.1f ms   "
                "search_all / rg %.2f\n",
                "while the dashboard loads:", search, rg, search / rg);
  };
  // Searches of the given words as the search page sends them (limit 31)
  // and the palette's keystrokes of a phrase (each prefix, limit 8), with
  // the watcher armed: wall and processor time of each, medians.
  if (!words.empty() || !typed.empty()) {
    const bench::RunningWatcher watcher(root, /*until_armed=*/true);
    auto timed_search = [&](const std::string& query, uint64_t limit, size_t& found) {
      std::vector<double> wall;
      std::vector<double> cpu;
      for (int r = 0; r < runs; ++r) {
        const double cpu_before = bench::process_cpu_ms();
        wall.push_back(
            bench::timed([&] { found = hits(search_all(root, query, std::nullopt, limit)); }));
        cpu.push_back(bench::process_cpu_ms() - cpu_before);
      }
      return std::pair{bench::median(wall), bench::median(cpu)};
    };
    for (const std::string& word : words) {
      size_t found = 0;
      const auto [wall, cpu] = timed_search(word, 31, found);
      double rg = bench::timed([&] { bench::run_rg(root, word.c_str(), kSearchedFolders); });
      std::printf("watcher    %-24s (%2zu hits): search_all %7.1f ms, CPU %7.1f ms   rg -l %7.1f ms"
                  "   search_all / rg %.3f\n",
                  ("'" + word + "'").c_str(), found, wall, cpu, rg, wall / rg);
    }
    // Typed `runs` times: the first time is the one a user types; later
    // ones may find what the first one kept.
    std::vector<std::vector<double>> wall(typed.size());
    std::vector<std::vector<double>> cpu(typed.size());
    std::vector<size_t> found(typed.size());
    for (int r = 0; r < runs; ++r) {
      for (size_t i = 1; i <= typed.size(); ++i) {
        const std::string prefix = typed.substr(0, i);
        const double cpu_before = bench::process_cpu_ms();
        wall[i - 1].push_back(bench::timed(
            [&] { found[i - 1] = hits(search_all(root, prefix, std::nullopt, 8)); }));
        cpu[i - 1].push_back(bench::process_cpu_ms() - cpu_before);
      }
    }
    for (size_t i = 0; i < typed.size(); ++i) {
      std::printf("palette    %-24s (%zu hits): first %7.1f ms, CPU %7.1f ms   median %7.1f ms\n",
                  ("'" + typed.substr(0, i + 1) + "'").c_str(), found[i], wall[i][0], cpu[i][0],
                  bench::median(wall[i]));
    }
    if (!keep) fs::remove_all(home);
    return 0;
  }
  if (startup_only || common_only) {
    if (!common_only) startup_figure();
    const bench::RunningWatcher watcher(root, /*until_armed=*/true);
    double search = 0;
    double rg = 0;
    size_t found = 0;
    paired(
        nullptr, [&] { found = hits(search_all(root, kCommonWord, std::nullopt, 30)); },
        kCommonWord, search, rg);
    std::printf("%-10s %-10s (%2zu hits): search_all %7.1f ms   rg -l %7.1f ms   search_all / rg "
                "%.2f\n",
                "watcher", kCommonWord, found, search, rg, search / rg);
    if (!keep) fs::remove_all(home);
    return 0;
  }
  report("no watcher");
  quick_search_figure("no watcher", false);
  startup_figure();
  // The first search after the application started, as it starts the
  // watcher: straight away (the start-up pass gives way, the search runs the
  // full reindex itself) and once the start-up pass has armed the keeper.
  for (const bool until_armed : {false, true}) {
    double search = 0;
    double rg = 0;
    std::optional<bench::RunningWatcher> watcher;
    paired(
        [&] {
          watcher.reset();
          watcher.emplace(root, until_armed);
        },
        [&] { (void)hits(search_all(root, kRareWord, std::nullopt, 30)); }, kRareWord, search, rg);
    watcher.reset();
    std::printf("first search after start, %-28s search_all %7.1f ms   rg -l %7.1f ms   "
                "search_all / rg %.2f\n",
                until_armed ? "once the start-up pass ended:" : "straight away:", search, rg,
                search / rg);
  }
  {
    const bench::RunningWatcher watcher(root, /*until_armed=*/true);
    report("watcher");
    quick_search_figure("watcher", true);
  }

  if (!keep) fs::remove_all(home);
  return 0;
}
