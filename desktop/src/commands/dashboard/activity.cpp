#include "commands/dashboard/activity.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "commands/command_rows.h"
#include "commands/dashboard/current_index.h"
#include "commands/dashboard/kept_activity.h"
#include "commands/files/repo_files.h"
#include "commands/files/tree_walk.h"
#include "lib/clock.h"
#include "lib/json.h"
#include "storage/files/document_time.h"
#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"
#include "storage/index/folder_rows.h"
#include "utils/ascii.h"
#include "utils/folder_walk.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;


constexpr std::size_t kActivityPreviewLines = 3;
constexpr std::size_t kActivityPreviewChars = 200;

std::atomic<void (*)(const char*)> g_head_hook{nullptr};

std::string read_item_head(const fs::path& root, const fs::path& path) {
  if (auto hook = g_head_hook.load(std::memory_order_relaxed)) hook(path.c_str());
  return read_file_head(root, path);
}

// One Markdown file met by the scan, before it becomes an item.
struct ScannedFile {
  const fs::path& path;
  const std::string& head;
  const ActivityTime& time;
};

// Walks each folder of `root` in order (depth first, in the order the file
// system lists entries, links not entered) and calls `on_file` for every
// Markdown file, a link to one included, with its head and activity time.
// Folders and special files named *.md are no items: nothing opens them.
template <size_t N>
void scan_items(const fs::path& root, const std::string_view (&folders)[N],
                const std::function<void(const ScannedFile&)>& on_file) {
  for (std::string_view folder : folders) {
    walk_folder((root / folder).native(), [&](const FolderEntry& entry) {
      if (!is_markdown_name(entry.path) || !is_regular_file_followed(entry)) return WalkStep::go_on;
      const fs::path path(entry.path);
      const std::string head = read_item_head(root, path);
      const auto stamp = stat_file(path);
      const ActivityTime time = document_time(head, stamp ? stamp->mtime : TimePoint{});
      on_file(ScannedFile{path, head, time});
      return WalkStep::go_on;
    });
  }
}

std::string item_category(std::string_view rel_path) {
  if (rel_path.starts_with("conversations")) return "conversation";
  if (rel_path.starts_with("clips")) return "clip";
  if (rel_path.starts_with("plans")) return "plan";
  if (rel_path.starts_with("notes/manual")) return "manual";
  return "scratch";
}

RecentItem make_item(const fs::path& root, const ScannedFile& file) {
  RecentItem item;
  item.path = repo_relative_text(root, file.path);
  item.name = derive_item_title(file.path, item.path, file.head);
  item.category = item_category(item.path);
  item.modified = file.time.activity_at;
  item.modified_ts = file.time.activity_ts;
  return item;
}

// The item of an index row: its activity time is the row's (the same the
// file gives while the row is current), and only its head is read, for the
// name.
RecentItem make_item(const fs::path& root, const ActivityRow& row) {
  const fs::path file = root / fs::path(row.file_path);
  const ActivityTime time{row.activity_at, row.activity_ts};
  return make_item(root, ScannedFile{file, read_item_head(root, file), time});
}

void newest_first(std::vector<RecentItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const RecentItem& a, const RecentItem& b) {
    return a.modified_ts > b.modified_ts;
  });
  if (items.size() > kRecentActivityCount) items.resize(kRecentActivityCount);
}

// The items of the newest rows of each folder, in folder order and then by
// path (as a walk in name order would meet them): only the heads of the
// items kept are read.
std::vector<RecentItem> recent_items(const fs::path& root, std::vector<ActivityRow> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ActivityRow& a, const ActivityRow& b) {
    return a.activity_ts > b.activity_ts;
  });
  if (rows.size() > kRecentActivityCount) rows.resize(kRecentActivityCount);
  std::vector<RecentItem> items;
  for (const auto& row : rows) items.push_back(make_item(root, row));
  return items;
}

// The same from the index, asked folder by folder.
Result<std::vector<RecentItem>> recent_from_index(SqliteDb& db, const fs::path& root) {
  std::vector<ActivityRow> rows;
  for (std::string_view folder : kRecentFolders) {
    auto newest = newest_folder_rows(db, folder, kRecentActivityCount);
    if (!newest.ok()) return newest.err();
    for (auto& row : *newest) rows.push_back(std::move(row));
  }
  return recent_items(root, std::move(rows));
}

// The candidates for review from the index, in folder order and then by
// path; none of their files is read.
Result<std::vector<ActivityRow>> review_candidates(SqliteDb& db, TimePoint now) {
  std::vector<ActivityRow> candidates;
  for (std::string_view folder : kReviewFolders) {
    Status read = each_folder_row(
        db, folder, [&](std::string_view path, std::string_view activity_at, int64_t ts) {
          if (old_enough_for_review(ts, now)) {
            candidates.push_back(ActivityRow{std::string(path), std::string(activity_at), ts});
          }
        });
    if (!read.ok()) return read.err();
  }
  return candidates;
}

// The pick of the current second among `count` candidates.
size_t review_pick(size_t count) {
  const auto second = std::chrono::floor<std::chrono::seconds>(clock_now().time_since_epoch()).count();
  const auto n = static_cast<int64_t>(count);
  return static_cast<size_t>(((second % n) + n) % n);
}

// "YYYY-MM-DD" at the start, as scratch notes are named.
bool starts_with_date(std::string_view stem) {
  if (stem.size() < 10) return false;
  for (size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? stem[i] != '-' : !is_ascii_digit(stem[i])) return false;
  }
  return true;
}

// Up to three trimmed body lines that are neither headings nor image links,
// cut to 200 characters.
std::string body_preview(std::string_view text) {
  const std::string body = strip_front_matter(text);
  std::string preview;
  size_t taken = 0;
  for (std::string_view line : split_lines(body)) {
    line = trim(line);
    if (line.empty() || line.starts_with("#") || line.starts_with("![")) continue;
    if (taken++) preview += '\n';
    preview += line;
    if (taken == kActivityPreviewLines) break;
  }
  return std::string(first_chars(preview, kActivityPreviewChars));
}

}  // namespace

std::string derive_item_title(const fs::path& file, std::string_view rel_path, std::string_view text) {
  if (auto title = front_matter_value(text, "title"); title && !title->empty()) return *title;
  for (std::string_view line : split_lines(text)) {
    if (!line.starts_with("# ")) continue;
    std::string_view heading = trim(line.substr(2));
    if (!heading.empty()) return std::string(heading);
    break;
  }
  const std::string stem = file.has_filename() ? lossy_utf8(file.stem().native()) : std::string();
  const std::string preview = body_preview(text);
  if (preview.empty()) return stem;
  if (rel_path.starts_with("clips/") && front_matter_value(text, "source") != "clipboard-image") {
    return preview;
  }
  if (starts_with_date(stem)) return preview;
  return stem;
}

bool old_enough_for_review(int64_t modified_ts, TimePoint now) {
  using namespace std::chrono;
  // The item time saturates instead of overflowing: a time too late for the
  // clock's range counts as the epoch, as the scan's own fallback does.
  const int64_t max_ms = duration_cast<milliseconds>(TimePoint::duration::max()).count();
  const int64_t ms = modified_ts < 0 || modified_ts > max_ms ? 0 : modified_ts;
  const TimePoint item_time{duration_cast<TimePoint::duration>(milliseconds(ms))};
  if (item_time > now) return false;
  return duration_cast<seconds>(now - item_time) >= kReviewMinimumAge;
}

std::vector<RecentItem> get_recent_activity(const fs::path& root) {
  std::error_code ec;
  if (!fs::exists(root, ec)) return {};
  if (auto rows = kept_recent_rows(root, kRecentActivityCount)) {
    return recent_items(root, std::move(*rows));
  }
  if (auto items = read_current_index(root, [&](SqliteDb& db) { return recent_from_index(db, root); })) {
    return std::move(*items);
  }
  std::vector<RecentItem> items;
  scan_items(root, kRecentFolders, [&](const ScannedFile& file) { items.push_back(make_item(root, file)); });
  newest_first(items);
  return items;
}

std::optional<RecentItem> get_review_item(const fs::path& root) {
  std::error_code ec;
  if (!fs::exists(root, ec)) return std::nullopt;
  const TimePoint now = clock_now();
  if (auto kept = kept_review_pick(root, now, review_pick)) {
    if (!kept->row) return std::nullopt;
    return make_item(root, *kept->row);
  }
  auto from_index = read_current_index(root, [&](SqliteDb& db) -> Result<std::optional<RecentItem>> {
    auto candidates = review_candidates(db, now);
    if (!candidates.ok()) return candidates.err();
    if (candidates->empty()) return std::optional<RecentItem>();
    return std::optional<RecentItem>(
        make_item(root, (*candidates)[review_pick(candidates->size())]));
  });
  if (from_index) return std::move(*from_index);
  std::vector<RecentItem> candidates;
  scan_items(root, kReviewFolders, [&](const ScannedFile& file) {
    if (old_enough_for_review(file.time.activity_ts, now)) candidates.push_back(make_item(root, file));
  });
  if (candidates.empty()) return std::nullopt;
  return candidates[review_pick(candidates.size())];
}

void set_item_head_hook(void (*hook)(const char* path)) {
  g_head_hook.store(hook, std::memory_order_relaxed);
}

PENLORE_JSON_RECORD(RecentItem, name, path, category, modified, modified_ts)

void register_activity_commands(CommandTable& table) {
  table.add({
      long_command("get_recent_activity", get_recent_activity, injected_data_path()),
      long_command("get_review_item", get_review_item, injected_data_path()),
  });
}

}  // namespace penlore
