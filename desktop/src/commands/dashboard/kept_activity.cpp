#include "commands/dashboard/kept_activity.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "commands/dashboard/activity.h"
#include "commands/dashboard/current_index.h"
#include "lib/clock.h"
#include "storage/index/index_writes.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Newest rows kept per folder: more than shown, so that rows removed are
// made up from those kept.
constexpr size_t kKeptNewest = 32;

// Newest first, then by path.
bool newer(const ActivityRow& a, const ActivityRow& b) {
  if (a.activity_ts != b.activity_ts) return a.activity_ts > b.activity_ts;
  return a.file_path < b.file_path;
}

struct NewestRows {
  std::vector<ActivityRow> rows;  // newest first, then by path
  // Every row of the folder is among them.
  bool all = false;
};

struct Candidate {
  std::string path;
  int64_t ts = 0;
};

bool by_path(const Candidate& a, std::string_view path) { return a.path < path; }

struct ActivityState {
  std::mutex mutex;
  fs::path root;
  bool read = false;
  // The last change note taken in.
  int64_t seq = 0;
  std::array<NewestRows, std::size(kRecentFolders)> newest;
  // The candidates for review by folder, by path, and the moment their age
  // was judged at.
  std::array<std::vector<Candidate>, std::size(kReviewFolders)> candidates;
  TimePoint judged_at;
};

ActivityState& activity_state() {
  // Never destroyed: a refresh may still run on a worker while the process
  // exits.
  static auto* state = new ActivityState();
  return *state;
}

// The latest `activity_ts` a row may have to be old enough at `now`.
int64_t review_cutoff_ms(TimePoint now) {
  using namespace std::chrono;
  return duration_cast<milliseconds>((now - kReviewMinimumAge).time_since_epoch()).count();
}

Status read_newest(SqliteDb& db, size_t folder, NewestRows& out) {
  auto rows = newest_folder_rows(db, kRecentFolders[folder], kKeptNewest);
  if (!rows.ok()) return rows.err();
  out.rows = std::move(rows).value();
  out.all = out.rows.size() < kKeptNewest;
  return ok_status();
}

Status read_everything(ActivityState& state, SqliteDb& db, TimePoint now) {
  for (size_t i = 0; i < state.newest.size(); ++i) {
    if (auto s = read_newest(db, i, state.newest[i]); !s.ok()) return s;
  }
  for (size_t i = 0; i < state.candidates.size(); ++i) {
    std::vector<Candidate>& candidates = state.candidates[i];
    candidates.clear();
    Status read = each_folder_row(
        db, kReviewFolders[i], [&](std::string_view path, std::string_view, int64_t ts) {
          if (old_enough_for_review(ts, now)) candidates.push_back(Candidate{std::string(path), ts});
        });
    if (!read.ok()) return read;
  }
  state.judged_at = now;
  return ok_status();
}

// The row of `path` as it is now, if there is one.
Result<std::optional<ActivityRow>> activity_row_now(SqliteDb& db, const std::string& path) {
  auto stmt = db.cached("SELECT activity_at, activity_ts FROM documents WHERE file_path = ?1");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, path); !s.ok()) return s.err();
  auto found = stmt->step();
  if (!found.ok()) return found.err();
  std::optional<ActivityRow> row;
  if (*found) {
    auto at = stmt->text(0);
    auto ts = stmt->integer(1);
    if (!at.ok()) return at.err();
    if (!ts.ok()) return ts.err();
    row = ActivityRow{path, std::string(*at), *ts};
  }
  (void)stmt->reset();
  return row;
}

void put_candidate(std::vector<Candidate>& candidates, const std::string& path,
                   const std::optional<int64_t>& ts) {
  auto it = std::lower_bound(candidates.begin(), candidates.end(), path, by_path);
  const bool there = it != candidates.end() && it->path == path;
  if (ts && there) {
    it->ts = *ts;
  } else if (ts) {
    candidates.insert(it, Candidate{path, *ts});
  } else if (there) {
    candidates.erase(it);
  }
}

// Takes in one row the change notes name.
Status follow_row(ActivityState& state, SqliteDb& db, const std::string& path, TimePoint now) {
  const int recent = folder_of_path(path, kRecentFolders);
  const int review = folder_of_path(path, kReviewFolders);
  if (recent < 0 && review < 0) return ok_status();
  auto row = activity_row_now(db, path);
  if (!row.ok()) return row.err();
  if (recent >= 0) {
    NewestRows& newest = state.newest[recent];
    std::erase_if(newest.rows, [&](const ActivityRow& kept) { return kept.file_path == path; });
    // A row below the last one kept may stand behind rows never kept.
    if (*row && (newest.all || (!newest.rows.empty() && newer(**row, newest.rows.back())))) {
      newest.rows.insert(std::upper_bound(newest.rows.begin(), newest.rows.end(), **row, newer),
                         **row);
      if (newest.rows.size() > kKeptNewest) {
        newest.rows.pop_back();
        newest.all = false;
      }
    }
    if (!newest.all && newest.rows.size() < kRecentActivityCount) {
      if (auto s = read_newest(db, static_cast<size_t>(recent), newest); !s.ok()) return s;
    }
  }
  if (review >= 0) {
    std::optional<int64_t> ts;
    if (*row && old_enough_for_review((*row)->activity_ts, now)) ts = (*row)->activity_ts;
    put_candidate(state.candidates[review], path, ts);
  }
  return ok_status();
}

// Judges the candidates again at `now`: the rows that came of age since the
// last judgement are added, and when the clock went back, those no longer
// old enough are taken out; both found through the index of activity times.
Status judge_again(ActivityState& state, SqliteDb& db, TimePoint now) {
  const int64_t before = review_cutoff_ms(state.judged_at);
  const int64_t cutoff = review_cutoff_ms(now);
  if (before == cutoff) {
    state.judged_at = now;
    return ok_status();
  }
  auto stmt = db.cached(
      "SELECT file_path, activity_ts FROM documents WHERE activity_ts > ?1 AND activity_ts <= ?2");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, std::min(before, cutoff)); !s.ok()) return s.err();
  if (auto s = stmt->bind(2, std::max(before, cutoff)); !s.ok()) return s.err();
  Status read = stmt->each_row([&]() -> Status {
    auto path = stmt->text(0);
    auto ts = stmt->integer(1);
    if (!path.ok()) return path.err();
    if (!ts.ok()) return ts.err();
    const int review = folder_of_path(*path, kReviewFolders);
    if (review >= 0) {
      std::optional<int64_t> kept;
      if (old_enough_for_review(*ts, now)) kept = *ts;
      put_candidate(state.candidates[review], std::string(*path), kept);
    }
    return ok_status();
  });
  if (!read.ok()) return read;
  state.judged_at = now;
  return ok_status();
}

// Brings the kept rows of `root` up to date on the index (inside one read
// transaction) and runs `use(state, db)` in it.
template <typename Use>
auto with_kept_rows(const fs::path& root, TimePoint now, Use&& use)
    -> std::optional<std::decay_t<
        decltype(use(std::declval<ActivityState&>(), std::declval<SqliteDb&>()).value())>> {
  using Answer = decltype(use(std::declval<ActivityState&>(), std::declval<SqliteDb&>()));
  auto keeper = find_index_keeper(root);
  if (!keeper) return std::nullopt;
  return read_current_index(root, [&](SqliteDb& db) -> Answer {
    if (!keeper->trusted()) return make_error("the index is not kept");
    ActivityState& state = activity_state();
    const std::lock_guard lock(state.mutex);
    if (state.root != root) {
      state.root = root;
      state.read = false;
    }
    auto snapshot = SqliteReadSnapshot::begin(db);
    if (!snapshot.ok()) return snapshot.err();
    auto changes = document_changes_since(db, state.seq, kMostChangeNotesTaken);
    if (!changes.ok()) return changes.err();
    Status brought = ok_status();
    if (!state.read || changes->every) {
      brought = read_everything(state, db, now);
    } else {
      for (const std::string& path : changes->paths) {
        brought = follow_row(state, db, path, now);
        if (!brought.ok()) break;
      }
      if (brought.ok()) brought = judge_again(state, db, now);
    }
    state.read = brought.ok();
    if (!brought.ok()) return brought.err();
    state.seq = changes->last_seq;
    return use(state, db);
  });
}

}  // namespace

std::optional<std::vector<ActivityRow>> kept_recent_rows(const fs::path& root, size_t count) {
  return with_kept_rows(root, clock_now(), [&](ActivityState& state, SqliteDb&) -> Result<std::vector<ActivityRow>> {
    std::vector<ActivityRow> rows;
    for (const NewestRows& newest : state.newest) {
      const size_t taken = std::min(count, newest.rows.size());
      rows.insert(rows.end(), newest.rows.begin(), newest.rows.begin() + static_cast<ptrdiff_t>(taken));
    }
    return rows;
  });
}

std::optional<ReviewPick> kept_review_pick(const fs::path& root, TimePoint now,
                                           size_t (*pick)(size_t count)) {
  return with_kept_rows(root, now, [&](ActivityState& state, SqliteDb& db) -> Result<ReviewPick> {
    ReviewPick out;
    for (const auto& candidates : state.candidates) out.count += candidates.size();
    if (out.count == 0) return out;
    size_t at = pick(out.count);
    for (const auto& candidates : state.candidates) {
      if (at < candidates.size()) {
        auto row = activity_row_now(db, candidates[at].path);
        if (!row.ok()) return row.err();
        out.row = std::move(row).value();
        break;
      }
      at -= candidates.size();
    }
    return out;
  });
}

}  // namespace penlore
