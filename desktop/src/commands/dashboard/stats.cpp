/*
 * Answers two dashboard requests: the counts and sizes of the notes, and the state of the
 * repository against its remote. The figures come from the first of three sources that answers:
 * those kept between refreshes, the current index, or the files themselves. Each source fills a
 * whole `Stats`, so figures of two sources are never mixed in one answer. The status is put
 * together separately from the config file, the branch counts and the commit at HEAD. The
 * functions here keep nothing between calls.
 */
#include "commands/dashboard/stats.h"

#include <chrono>

#include <date/date.h>
#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/dashboard/current_index.h"
#include "commands/dashboard/kept_stats.h"
#include "commands/files/tree_walk.h"
#include "commands/notes/note_changes.h"
#include "lib/clock.h"
#include "lib/json.h"
#include "storage/files/config.h"
#include "storage/files/files.h"
#include "storage/index/document_fields.h"
#include "storage/index/folder_rows.h"
#include "sync/commit_sync.h"
#include "sync/git/git2_handles.h"
#include "sync/remote/repo_queries.h"
#include "utils/datetime.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

constexpr int kMinutesPerDay = 24 * 60;
// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr int64_t kFirstRfc3339Second = -62167219200;
constexpr int64_t kLastRfc3339Second = 253402300799;
constexpr size_t kShortIdLength = 7;

// Fields stay empty until read, so an early return hands back "no commit" without a separate flag.
struct LastCommit {
  std::string id;
  std::string summary;
  std::string time;
};

// The commit HEAD points to, read with libgit2 from `root` itself; empty
// fields when there is no repository, no commit or HEAD cannot be read.
LastCommit read_last_commit(const fs::path& root) {
  LastCommit last;
  git2_init();
  auto repo = git2_open(root.string());
  if (!repo) return last;
  auto commit = head_commit(repo->get());
  if (!commit || !*commit) return last;
  // Borrowed from `commit`, which must outlive every use of `c`; the texts are copied into `last`
  // before it goes.
  git_commit* c = commit->value().get();
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, git_commit_id(c));
  last.id = std::string(hex).substr(0, kShortIdLength);
  // The summary may be null, and git does not require a commit message to be UTF-8, while JSON
  // text does.
  if (const char* summary = git_commit_summary(c)) last.summary = lossy_utf8(summary);
  // A time that cannot be written leaves only this field empty; the id and summary still stand.
  last.time = commit_time_text(git_commit_time(c), git_commit_time_offset(c)).value_or("");
  return last;
}

}  // namespace

// Shifts the UTC seconds to the committer's wall clock and appends the offset. For 0 seconds and
// -330 minutes, `local` is -19800 and the text is 1969-12-31T18:30:00-05:30.
std::optional<std::string> commit_time_text(int64_t seconds, int offset_minutes) {
  // The hours of an offset end at 23, so 1439 minutes (+23:59) is the largest taken; 1440 would
  // print as +24:00.
  if (offset_minutes <= -kMinutesPerDay || offset_minutes >= kMinutesPerDay) return std::nullopt;
  // Checked before the addition so that extreme seconds cannot overflow it. The margin of a day
  // exceeds any offset let through, so no time that would land in range is refused here; the exact
  // check follows on `local`.
  if (seconds < kFirstRfc3339Second - kMinutesPerDay * 60 ||
      seconds > kLastRfc3339Second + kMinutesPerDay * 60) {
    return std::nullopt;
  }
  const int64_t local = seconds + int64_t{offset_minutes} * 60;
  if (local < kFirstRfc3339Second || local > kLastRfc3339Second) return std::nullopt;
  const date::sys_seconds wall{std::chrono::seconds(local)};
  // The sign is written apart from the hours: -30 minutes divides to 0 hours, which would lose the
  // minus of -00:30.
  const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  return fmt::format("{}{}{:02}:{:02}", date::format("%Y-%m-%dT%H:%M:%S", wall),
                     offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

uint64_t count_md_files(const fs::path& dir) {
  // Every entry named *.md counts, whatever its kind: a link to a note is a
  // note on the dashboard too. Links are never entered.
  uint64_t count = 0;
  list_folder(dir, [&](const fs::directory_entry& entry) {
    if (is_markdown_name(entry.path().native())) ++count;
    std::error_code ec;
    // `symlink_status` does not follow links, so a link back to a parent cannot make this recurse
    // forever. A folder named a.md that holds b.md adds 2: itself and the note inside.
    if (fs::is_directory(entry.symlink_status(ec)) && !ec) count += count_md_files(entry.path());
  });
  return count;
}

namespace {

// The figures with the counts and the Markdown files' sizes from the index
// (the files it holds: regular Markdown files); git and the object store
// are asked as without it.
Result<Stats> stats_from_index(SqliteDb& db, const fs::path& root) {
  // Filled in the order of `kStatsFolders`, and read below by position: reordering that list
  // without these assignments would swap figures silently.
  uint64_t counts[std::size(kStatsFolders)] = {};
  for (size_t i = 0; i < std::size(kStatsFolders); ++i) {
    auto count = count_folder_rows(db, kStatsFolders[i]);
    if (!count.ok()) return count.err();
    counts[i] = *count;
  }
  auto sizes = document_sizes(db);
  if (!sizes.ok()) return sizes.err();
  Stats stats;
  const uint64_t total_bytes =
      tracked_files_size(root, [&](std::string_view path) -> std::optional<uint64_t> {
        auto found = sizes->find(std::string(path));
        // No row is told apart from a row of size 0, which is a known size.
        if (found == sizes->end()) return std::nullopt;
        return found->second;
      });
  stats.tracked_files = count_tracked_files(root);
  const uint64_t repository_bytes = repository_size(root);
  stats.conversations = counts[0];
  stats.manuals = counts[1];
  stats.scratch_notes = counts[2];
  stats.clips = counts[3];
  stats.plans = counts[4];
  stats.total_size_kb = kib_of_bytes(total_bytes);
  stats.repository_size_kb = kib_of_bytes(repository_bytes);
  return stats;
}

}  // namespace

Result<Stats> get_stats(const fs::path& root) {
  if (auto stats = kept_stats(root)) return *stats;
  // A count or size query that fails gives no partial figures; the files are then looked at
  // instead.
  if (auto stats = read_current_index(root, [&](SqliteDb& db) { return stats_from_index(db, root); })) {
    return *stats;
  }
  Stats stats;
  const uint64_t total_bytes = tracked_files_size(root);
  stats.tracked_files = count_tracked_files(root);
  const uint64_t repository_bytes = repository_size(root);
  stats.conversations = count_md_files(root / kStatsFolders[0]);
  stats.manuals = count_md_files(root / kStatsFolders[1]);
  stats.scratch_notes = count_md_files(root / kStatsFolders[2]);
  stats.clips = count_md_files(root / kStatsFolders[3]);
  stats.plans = count_md_files(root / kStatsFolders[4]);
  stats.total_size_kb = kib_of_bytes(total_bytes);
  stats.repository_size_kb = kib_of_bytes(repository_bytes);
  return stats;
}

SyncStatus get_status(const fs::path& root) {
  SyncStatus status;
  status.sync_dir = lossy_utf8(root.native());
  // A folder without its repository is not set up: a setting, favorite or
  // draft saved before the wizard creates ~/.penlore too.
  if (!entry_exists(root / ".git")) return status;
  status.initialized = true;

  const fs::path config_file = config_path(root);
  if (entry_exists(config_file)) {
    // A config that fails to load does not fail the status: the remote and branch keep their
    // initial values.
    if (auto config = load_config(config_file)) {
      status.git_remote = config->git.remote;
      status.git_branch = config->git.branch;
    }
  }
  // With no remote configured the branch is not looked up.
  status.remote_synced =
      !status.git_remote.empty() && has_remote_tracking_branch(root, status.git_branch);
  const AheadBehind counts = ahead_behind(root);
  status.unpushed = counts.ahead;
  status.behind = counts.behind;

  LastCommit last = read_last_commit(root);
  status.last_commit_id = std::move(last.id);
  status.last_commit_msg = std::move(last.summary);
  status.last_commit_time = std::move(last.time);
  // Set only for a folder with a repository, once everything above has been read; the early return
  // leaves it untouched.
  status.checked_at = timestamp_text(clock_now());
  return status;
}

PENLORE_JSON_RECORD(Stats, conversations, manuals, scratch_notes, clips, plans, tracked_files,
                    total_size_kb, repository_size_kb)
PENLORE_JSON_RECORD(SyncStatus, initialized, sync_dir, git_remote, git_branch, unpushed, behind,
                    last_commit_id, last_commit_msg, last_commit_time, checked_at, remote_synced)

void register_stats_commands(CommandTable& table) {
  table.add({
      long_command("get_stats", get_stats, injected_data_dir()),
      long_command("get_status", get_status, injected_data_path()),
  });
}

}  // namespace penlore
