// Recent activity and the review item of the dashboard: the newest notes,
// conversations, clips and plans, and one note or conversation at least a
// week old, picked anew every second.
//
// While the file watcher keeps the search index, both come from its rows
// (the files it holds: regular Markdown files) and read only the first
// 64 KiB of the files they answer with, for their names. Without it they
// read the first 64 KiB of each Markdown file of their folders. They keep no
// state and may run on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/datetime.h"
#include "utils/json_fwd.h"

namespace penlore {

struct RecentItem {
  std::string name;
  std::string path;      // repository-relative, '/' separators
  std::string category;  // "conversation", "manual", "scratch", "clip" or "plan"
  std::string modified;  // activity time text
  int64_t modified_ts = 0;  // activity time, milliseconds since the epoch
};
void to_json(Json& j, const RecentItem& r);

// Files this old or older may be offered for review.
inline constexpr std::chrono::seconds kReviewMinimumAge{7 * 24 * 60 * 60};
inline constexpr std::size_t kRecentActivityCount = 8;

// The eight most recently active items, newest first; [] without a data
// directory.
std::vector<RecentItem> get_recent_activity(const std::filesystem::path& root);

// One candidate at least a week old, chosen by the clock's current second;
// null without a data directory or without candidates.
std::optional<RecentItem> get_review_item(const std::filesystem::path& root);

// Tests: `hook` is called with the path of every file whose head the two
// commands read; null for none.
void set_item_head_hook(void (*hook)(const char* path));

// Whether an item with activity time `modified_ts` is old enough for review
// at `now`: not in the future and at least a week old in whole seconds.
bool old_enough_for_review(int64_t modified_ts, TimePoint now);

// The display name of an item: the front matter's title, else the first
// "# " heading, else the file stem or (for scratch notes and text clips) the
// first lines of the body.
std::string derive_item_title(const std::filesystem::path& file, std::string_view rel_path,
                              std::string_view text);

}  // namespace penlore
