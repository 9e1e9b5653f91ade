#include "commands/dashboard/kept_stats.h"

#include <sys/stat.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/dashboard/current_index.h"
#include "commands/dashboard/repository_figures.h"
#include "storage/files/local_only_paths.h"
#include "storage/index/index_writes.h"
#include "sync/git/git2_handles.h"
#include "sync/remote/repo_queries.h"
#include "utils/walk_cache.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The counted folder (kStatsFolders) a path lies in, or -1.
int counted_folder_of(std::string_view path) { return folder_of_path(path, kStatsFolders); }

// The index rows' counts and sizes. A row is known by its path's digest
// (with 64 bits, two of a few hundred thousand paths meet once in about
// 10^9 data directories), which keeps a few bytes per row.
struct RowFigures {
  std::unordered_map<uint64_t, uint64_t> sizes;
  std::array<uint64_t, kStatsFolders.size()> counts{};
  uint64_t bytes = 0;

  static uint64_t key(std::string_view path) { return std::hash<std::string_view>{}(path); }

  bool has(std::string_view path) const { return sizes.contains(key(path)); }

  void remove(std::string_view path) {
    auto it = sizes.find(key(path));
    if (it == sizes.end()) return;
    bytes -= it->second;
    if (int folder = counted_folder_of(path); folder >= 0) --counts[folder];
    sizes.erase(it);
  }

  void put(std::string_view path, uint64_t size) {
    remove(path);
    sizes.emplace(key(path), size);
    bytes += size;
    if (int folder = counted_folder_of(path); folder >= 0) ++counts[folder];
  }
};

// What is kept for one data directory and the walk of its watcher.
struct KeptState {
  std::mutex mutex;
  fs::path root;
  std::weak_ptr<WalkCache> walk;
  // The rows, and the last change note taken in (none: read every row).
  std::optional<RowFigures> rows;
  int64_t seq = 0;
  // The files of the walk that have no row (repository-relative paths),
  // listing by listing (by serial), the listing of each folder, and the
  // walk they were found in (none: walk again).
  std::unordered_map<uint64_t, std::vector<std::string>> others;
  std::unordered_map<std::string, uint64_t> listing_of;
  std::optional<WalkCache::Mark> mark;
  RepositoryFigures repository;
  // For git's ignore rules and its index.
  std::optional<GitRepositoryPtr> git;

  void reset(const fs::path& to, const std::shared_ptr<WalkCache>& kept_walk) {
    root = to;
    walk = kept_walk;
    rows.reset();
    seq = 0;
    others.clear();
    listing_of.clear();
    mark.reset();
    repository = RepositoryFigures();
    git.reset();
  }
};

KeptState& kept_state() {
  // Never destroyed: a refresh may still run on a worker while the process
  // exits.
  static auto* state = new KeptState();
  return *state;
}

// Every row's path and size, read inside the caller's read transaction.
Result<RowFigures> read_row_figures(SqliteDb& db) {
  auto stmt = db.prepare("SELECT file_path, file_size FROM documents");
  if (!stmt.ok()) return stmt.err();
  RowFigures rows;
  Status read = stmt->each_row([&]() -> Status {
    auto path = stmt->text(0);
    if (!path.ok()) return path.err();
    auto size = stmt->integer(1);
    if (!size.ok()) return size.err();
    rows.put(*path, static_cast<uint64_t>(std::max<int64_t>(0, *size)));
    return ok_status();
  });
  if (!read.ok()) return read.err();
  return rows;
}

// Takes in the rows written since the last look; the paths whose rows
// changed, or none when every row was read anew.
Result<std::optional<std::vector<std::string>>> refresh_rows(KeptState& state, SqliteDb& db) {
  auto snapshot = SqliteReadSnapshot::begin(db);
  if (!snapshot.ok()) return snapshot.err();
  auto changes = document_changes_since(db, state.seq, kMostChangeNotesTaken);
  if (!changes.ok()) return changes.err();
  std::optional<std::vector<std::string>> changed;
  if (state.rows && !changes->every) {
    auto one = db.cached("SELECT file_size FROM documents WHERE file_path = ?1");
    if (!one.ok()) return one.err();
    for (const std::string& path : changes->paths) {
      if (auto s = one->bind(1, path); !s.ok()) return s.err();
      auto found = one->step();
      if (!found.ok()) return found.err();
      if (*found) {
        state.rows->put(path, static_cast<uint64_t>(std::max<int64_t>(0, one->integer(0).value_or(0))));
      } else {
        state.rows->remove(path);
      }
      (void)one->reset();
    }
    changed = std::move(changes->paths);
  } else {
    auto rows = read_row_figures(db);
    if (!rows.ok()) return rows.err();
    state.rows = std::move(rows).value();
  }
  state.seq = changes->last_seq;
  return changed;
}

// The folder of a path, as the walk names it: `root_text` for a path at the
// top of the data directory.
std::string folder_in_walk(std::string_view root_text, std::string_view rel) {
  while (root_text.size() > 1 && root_text.back() == '/') root_text.remove_suffix(1);
  const size_t slash = rel.rfind('/');
  std::string folder(root_text);
  if (slash != std::string_view::npos) folder.append("/").append(rel.substr(0, slash));
  return folder;
}

// The files of the walk without a row, found again in the listings that
// changed; those of a listing that stayed are taken as they were (every
// listing is looked at when `all`).
bool find_others(KeptState& state, WalkCache& walk, bool all) {
  const std::string& root_text = walk.root();
  const size_t rel_start = root_text.size() + (root_text.ends_with('/') ? 0 : 1);
  std::unordered_map<uint64_t, std::vector<std::string>> others;
  std::unordered_map<std::string, uint64_t> listing_of;
  WalkCache::Mark mark;
  const bool whole = walk.walk_unknown(
      [&](const FolderEntry& entry) {
        const std::string_view rel = std::string_view(entry.path).substr(rel_start);
        if (entry.kind == EntryKind::folder) {
          // The repository's own files are none of its work tree's.
          const std::string_view name = rel.substr(rel.rfind('/') + 1);
          return name == ".git" ? WalkStep::skip_folder : WalkStep::go_on;
        }
        if (entry.kind == EntryKind::other) return WalkStep::go_on;
        if (entry.kind == EntryKind::file && state.rows->has(rel)) return WalkStep::go_on;
        const std::string_view folder = std::string_view(entry.path).substr(0, entry.path.rfind('/'));
        others[listing_of[std::string(folder)]].emplace_back(rel);
        return WalkStep::go_on;
      },
      &mark,
      [&](std::string_view folder, uint64_t serial) {
        listing_of[std::string(folder)] = serial;
        auto kept = all ? state.others.end() : state.others.find(serial);
        if (kept == state.others.end()) {
          others[serial];
          return false;
        }
        others[serial] = std::move(kept->second);
        return true;
      });
  if (!whole) return false;
  state.others = std::move(others);
  state.listing_of = std::move(listing_of);
  state.mark = std::move(mark);
  return true;
}

// The paths whose rows changed while the listings stayed the same: a file
// may have gained or lost its row (read again, refused).
void follow_row_changes(KeptState& state, const std::string& root_text,
                        const std::vector<std::string>& changed) {
  for (const std::string& path : changed) {
    auto listing = state.listing_of.find(folder_in_walk(root_text, path));
    if (listing == state.listing_of.end()) continue;
    std::vector<std::string>& others = state.others[listing->second];
    std::erase(others, path);
    struct stat st;
    if (!state.rows->has(path) && ::lstat((state.root / path).c_str(), &st) == 0 &&
        !S_ISDIR(st.st_mode)) {
      others.push_back(path);
    }
  }
}

// The bytes of the other files that git lists: regular files (a link
// counts with the file it leads to) that are tracked or not ignored.
uint64_t others_bytes(KeptState& state) {
  uint64_t total = 0;
  git_repository* repo = nullptr;
  if (!state.git) {
    git2_init();
    auto opened = git2_open(state.root.string());
    state.git.emplace(opened.ok() ? std::move(opened).value() : GitRepositoryPtr());
  }
  repo = state.git->get();
  GitIndexPtr index;
  bool index_read = false;
  for (const auto& [listing, files] : state.others) {
    for (const std::string& rel : files) {
    struct stat st;
    if (::stat((state.root / rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int ignored = 0;
    if (repo && git_ignore_path_is_ignored(&ignored, repo, rel.c_str()) == 0 && ignored) {
      // An ignored file counts only when it is tracked all the same; the
      // local-only folders are kept out of every commit.
      if (is_local_only_path(rel)) continue;
      if (!index_read) {
        index_read = true;
        git_index* raw = nullptr;
        if (git_repository_index(&raw, repo) == 0) {
          index.reset(raw);
          (void)git_index_read(raw, 0);
        }
      }
      if (!index || !git_index_get_bypath(index.get(), rel.c_str(), 0)) continue;
    }
    total += static_cast<uint64_t>(st.st_size);
    }
  }
  return total;
}

}  // namespace

std::optional<Stats> kept_stats(const fs::path& root) {
  auto keeper = find_index_keeper(root);
  if (!keeper) return std::nullopt;
  const std::shared_ptr<WalkCache> walk = keeper->walk_cache();
  if (!walk) return std::nullopt;
  return read_current_index(root, [&](SqliteDb& db) -> Result<Stats> {
    // The walk holds every change only while the keeper answers for all.
    if (!keeper->trusted()) return make_error("the index is not kept");
    KeptState& state = kept_state();
    const std::lock_guard lock(state.mutex);
    if (state.root != root || state.walk.lock() != walk) state.reset(root, walk);
    auto changed = refresh_rows(state, db);
    if (!changed.ok()) {
      state.rows.reset();
      return changed.err();
    }
    // Rows read anew: every file is looked at again.
    const bool all = !*changed || !state.mark;
    if (*changed) follow_row_changes(state, walk->root(), **changed);
    if (all || !walk->unchanged_since(*state.mark)) {
      if (!find_others(state, *walk, all)) {
        state.mark.reset();
        return make_error("the walk of the data directory stopped");
      }
    }
    const RowFigures& rows = *state.rows;
    Stats stats;
    stats.conversations = rows.counts[0];
    stats.manuals = rows.counts[1];
    stats.scratch_notes = rows.counts[2];
    stats.clips = rows.counts[3];
    stats.plans = rows.counts[4];
    const uint64_t total_bytes = rows.bytes + others_bytes(state);
    const std::optional<uint64_t> entries = state.repository.index_entries(root);
    stats.tracked_files = entries ? *entries : count_tracked_files(root);
    stats.total_size_kb = kib_of_bytes(total_bytes);
    stats.repository_size_kb =
        kib_of_bytes(state.repository.object_store_bytes(root).value_or(total_bytes));
    return stats;
  });
}

}  // namespace penlore
