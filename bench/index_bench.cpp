// Search index benchmark: builds a synthetic data directory of N Markdown
// files over the ten indexed folders and reports the median time of the
// first full index, an unchanged reindex, searches (which reindex first),
// a folder page, and `rg -l WORD` over the same folders for comparison.
// The first full index is timed side by side (alternating) with a bare
// FTS5 load of the same files: one thread, one transaction, SQLite's own
// settings, the files' names, titles and texts in one full-text table.
// The first search of a data directory without an index, which makes that
// first index itself, is timed in the same turns.
//
//   index_bench [--n 1000] [--runs 3] [--dir PATH] [--keep] [--first-only]
//
// Without --dir the data directory is made under $TMPDIR and removed at the
// end unless --keep is given. See bench/README.md for measured figures.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"
#include "storage/index/trigram_backlog.h"

namespace fs = std::filesystem;
using namespace penlore;

namespace {

constexpr const char* kFolders[] = {"conversations", "notes/daily", "notes/manual", "notes/scratch",
                                    "notes/imports", "clips",       "plans",        "claude-config",
                                    "cursor-config", "imports"};
// The folder that gets 1,000 files (or half of N when N is smaller), for the
// folder page measurement.
constexpr const char* kPagedFolder = "clips";

constexpr const char* kWords[] = {
    "the",      "index",     "function",  "value",  "commit", "branch",   "search", "query",
    "result",   "error",     "thread",    "memory", "buffer", "string",   "vector", "config",
    "note",     "plan",      "review",    "design", "module", "compile",  "linker", "header",
    "pointer",  "sqlite",    "table",     "column", "schema", "migrate",  "token",  "snippet",
    "remote",   "push",      "pull",      "merge",  "rebase", "conflict", "sync",   "capture",
    "session",  "message",   "assistant", "user",   "reply",  "context",  "window", "tray",
    "shortcut", "clipboard", "image",     "import", "export", "format",   "parse",  "render",
    "deploy",   "release",   "version",   "update", "patch",  "fix",      "test",   "bench"};
constexpr const char* kCjk[] = {"索引", "搜索", "笔记", "计划", "对话", "剪贴板", "同步", "提交"};
constexpr const char* kCommonWord = "function";
constexpr const char* kRareWord = "zephyrine";  // in 1 of 2,000 files
constexpr const char* kSubstring = "ephyrin";   // only inside that word

std::string make_text(std::mt19937& rng, size_t index) {
  std::uniform_int_distribution<size_t> size_dist(1024, 8192);
  std::uniform_int_distribution<size_t> word_dist(0, std::size(kWords) - 1);
  std::uniform_int_distribution<size_t> cjk_dist(0, std::size(kCjk) - 1);
  const size_t target = size_dist(rng);
  const bool front_matter = index % 3 == 0;
  const bool cjk = index % 10 == 0;
  std::string text;
  text.reserve(target + 64);
  if (front_matter) {
    text += "---\ntitle: Document " + std::to_string(index) + "\n";
    text += "created: 2024-0" + std::to_string(1 + index % 9) + "-1" + std::to_string(index % 10) +
            "T10:00:00+00:00\n";
    text += "updated: 2024-0" + std::to_string(1 + index % 9) + "-1" + std::to_string(index % 10) +
            "T12:" + std::to_string(10 + index % 50) + ":00+00:00\n---\n\n";
  }
  text += "# Document " + std::to_string(index) + "\n\n";
  size_t column = 0;
  while (text.size() < target) {
    if (cjk && rng() % 4 == 0) {
      text += kCjk[cjk_dist(rng)];
    } else {
      text += kWords[word_dist(rng)];
    }
    if (index % 2000 == 7 && text.size() > target / 2 &&
        text.find(kRareWord) == std::string::npos) {
      text += std::string(" ") + kRareWord;
    }
    if (++column == 12) {
      text += '\n';
      column = 0;
    } else {
      text += ' ';
    }
  }
  text += '\n';
  return text;
}

void build_data_dir(const fs::path& root, size_t n) {
  std::mt19937 rng(20240501);
  const size_t paged = std::min<size_t>(1000, n / 2);
  for (size_t i = 0; i < n; ++i) {
    const char* folder;
    if (i < paged) {
      folder = kPagedFolder;
    } else {
      // The rest spread over the other nine folders, a few levels deep.
      size_t slot = (i - paged) % 9;
      folder = kFolders[slot < 5 ? slot : slot + 1];
    }
    fs::path dir = root / folder / ("batch-" + std::to_string(i / 500));
    fs::create_directories(dir);
    std::ofstream out(dir / ("2024-05-01-" + std::to_string(i) + ".md"), std::ios::binary);
    out << make_text(rng, i);
  }
}

struct Timing {
  double wall = 0;  // median wall time, ms
  double cpu = 0;   // median CPU time, ms: comparable on a busy machine
};

Timing measure(int runs, const std::function<void()>& fn) {
  std::vector<double> walls;
  std::vector<double> cpus;
  for (int i = 0; i < runs; ++i) {
    double cpu_start = bench::cpu_with_children_ms();
    auto start = std::chrono::steady_clock::now();
    fn();
    walls.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    cpus.push_back(bench::cpu_with_children_ms() - cpu_start);
  }
  return {bench::median(walls), bench::median(cpus)};
}

void die(const std::string& message) {
  std::fprintf(stderr, "index_bench: %s\n", message.c_str());
  std::exit(1);
}

// The peer of the first index: every Markdown file of the ten folders read
// on one thread and inserted into a new full-text table of a new database
// file in one transaction, with SQLite's default journal and syncing.
size_t bare_fts5_load(const fs::path& root, const fs::path& db_file) {
  fs::remove(db_file);
  fs::remove(fs::path(db_file.string() + "-journal"));
  sqlite3* db = nullptr;
  if (sqlite3_open(db_file.c_str(), &db) != SQLITE_OK) die("cannot open the bare database");
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
  };
  exec("CREATE VIRTUAL TABLE docs USING fts5(doc_id, title, content)");
  exec("BEGIN");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO docs (doc_id, title, content) VALUES (?1, ?2, ?3)", -1,
                         &insert, nullptr) != SQLITE_OK) {
    die(sqlite3_errmsg(db));
  }
  size_t count = 0;
  std::string text;
  for (const char* folder : kFolders) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".md") continue;
      std::ifstream in(it->path(), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      const std::string path = it->path().string();
      const std::string title = it->path().stem().string();
      sqlite3_bind_text(insert, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) die(sqlite3_errmsg(db));
      sqlite3_reset(insert);
      ++count;
    }
  }
  sqlite3_finalize(insert);
  exec("COMMIT");
  sqlite3_close(db);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  size_t n = 1000;
  int runs = 3;
  fs::path dir;
  bool keep = false;
  bool first_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value for " + arg);
      return argv[++i];
    };
    if (arg == "--n") {
      n = std::stoul(next());
    } else if (arg == "--runs") {
      runs = std::max(1, std::stoi(next()));
    } else if (arg == "--dir") {
      dir = next();
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--first-only") {
      first_only = true;
    } else {
      die("usage: index_bench [--n N] [--runs R] [--dir PATH] [--keep] [--first-only]");
    }
  }
  const bool own_dir = dir.empty();
  if (own_dir) {
    dir = bench::make_temp_dir("penlore-bench");
  }
  const fs::path root = dir / ".penlore";

  std::printf("building %zu files in %s ...\n", n, root.c_str());
  build_data_dir(root, n);
  // Written out before anything is timed: their writeback would otherwise
  // fall into the first loads.
  ::sync();
  bench::run_rg(root, kCommonWord, kFolders);  // warm the page cache once for both sides

  std::printf("N = %zu, median of %d runs: wall ms / CPU ms\n", n, runs);
  // Side by side: the loads take turns, so that all see the same load. The
  // trigram rows a first index leaves to a background pass wait meanwhile
  // (they are timed below): that pass would otherwise run beside the next
  // load.
  hold_trigram_completion(true);
  std::vector<double> ours_wall, ours_cpu, bare_wall, bare_cpu, search_wall, search_cpu;
  const fs::path bare_file = dir / "bare-fts5.db";
  const fs::path db_path = index_db_path(root);
  auto run_ours = [&] {
    Timing t = measure(1, [&] {
      auto count = rebuild_index(root);
      if (!count.ok()) die(count.error());
      if (*count != n) die("indexed " + std::to_string(*count) + " files");
    });
    ours_wall.push_back(t.wall);
    ours_cpu.push_back(t.cpu);
  };
  auto run_bare = [&] {
    Timing t = measure(1, [&] {
      if (bare_fts5_load(root, bare_file) != n) die("the bare load missed files");
    });
    bare_wall.push_back(t.wall);
    bare_cpu.push_back(t.cpu);
  };
  // The first search of a data directory without an index, which makes the
  // first index itself (and then answers from it).
  auto run_first_search = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_path.string() + suffix);
    size_t hits = 0;
    Timing t = measure(1, [&] {
      auto found = search_documents(root, kCommonWord, "all", 30);
      if (!found.ok()) die(found.error());
      hits = found->size();
    });
    if (hits != 30) die("the first search found " + std::to_string(hits) + " hits");
    search_wall.push_back(t.wall);
    search_cpu.push_back(t.cpu);
  };
  const std::function<void()> loads[] = {run_ours, run_bare, run_first_search};
  for (int r = 0; r < runs; ++r) {
    for (size_t k = 0; k < std::size(loads); ++k) loads[(k + r) % std::size(loads)]();
  }
  fs::remove(bare_file);
  const Timing first{bench::median(ours_wall), bench::median(ours_cpu)};
  const Timing bare{bench::median(bare_wall), bench::median(bare_cpu)};
  const Timing first_search{bench::median(search_wall), bench::median(search_cpu)};
  std::printf("%-40s %8.1f / %8.1f  ratio wall %.2f, CPU %.2f\n",
              "first full index (rebuild_index)", first.wall, first.cpu, first.wall / bare.wall,
              first.cpu / bare.cpu);
  std::printf("%-40s %8.1f / %8.1f  ratio wall %.2f, CPU %.2f\n",
              "first search without an index", first_search.wall, first_search.cpu,
              first_search.wall / bare.wall, first_search.cpu / bare.cpu);
  std::printf("%-40s %8.1f / %8.1f\n", "  bare FTS5 load, one transaction", bare.wall, bare.cpu);
  hold_trigram_completion(false);
  if (first_only) {
    if (own_dir && !keep) fs::remove_all(dir);
    return 0;
  }
  // The trigram rows the last first index left to its background pass, added
  // here at once: the searches below find the table complete.
  Timing trigrams = measure(1, [&] {
    auto db = open_index(root);
    if (!db.ok()) die(db.error());
    if (auto s = add_all_pending_trigram_rows(*db); !s.ok()) die(s.error());
  });
  std::printf("%-40s %8.1f / %8.1f\n", "  its trigram rows, added afterwards", trigrams.wall,
              trigrams.cpu);

  Timing unchanged = measure(runs, [&] {
    auto db = open_index(root);
    if (!db.ok()) die(db.error());
    auto count = reindex_all(*db, root);
    if (!count.ok()) die(count.error());
  });
  std::printf("%-40s %8.1f / %8.1f\n", "reindex_all, nothing changed", unchanged.wall,
              unchanged.cpu);

  struct Query {
    const char* label;
    const char* word;
  };
  const Query queries[] = {
      {"common word", kCommonWord}, {"rare word", kRareWord}, {"substring only", kSubstring}};
  for (const auto& q : queries) {
    size_t hits = 0;
    Timing search = measure(runs, [&] {
      auto result = search_documents(root, q.word, "all", 30);
      if (!result.ok()) die(result.error());
      hits = result->size();
    });
    Timing rg = measure(runs, [&] { bench::run_rg(root, q.word, kFolders); });
    std::printf("search_documents, %-14s %-9s %8.1f / %8.1f  (%zu hits)\n", q.label, q.word,
                search.wall, search.cpu, hits);
    std::printf("  rg -l %-33s %8.1f / %8.1f  ratio wall %.2f, CPU %.2f\n", q.word, rg.wall, rg.cpu,
                search.wall / rg.wall, search.cpu / rg.cpu);
  }

  {
    auto db = open_index(root);
    if (!db.ok()) die(db.error());
    FolderPage page;
    Timing listing = measure(runs * 5, [&] {
      auto result = list_folder_page(*db, kPagedFolder, 500, 50);
      if (!result.ok()) die(result.error());
      page = std::move(result).value();
    });
    std::printf("%-40s %8.3f / %8.3f  (total %llu)\n", "list_folder_page clips, offset 500, 50",
                listing.wall, listing.cpu, static_cast<unsigned long long>(page.total));
  }

  if (own_dir && !keep) fs::remove_all(dir);
  return 0;
}
