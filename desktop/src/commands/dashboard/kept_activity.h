// The index rows behind the dashboard's recent activity and review item,
// kept between refreshes while the file watcher keeps the index, so that a
// refresh costs what changed since the one before:
// - for each folder of recent activity its newest rows (a few more than
//   shown, so that a row removed is made up without asking again), read
//   anew only when too few are left;
// - the candidates for review (old enough, in folder and path order): the
//   rows the change notes name are taken out and put back as they are now,
//   and the rows that came of age since the last look are added (or, when
//   the clock went back, taken out), found through the index of activity
//   times.
// Every row is read once at first, and again when the change notes cannot
// tell what changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/index/folder_rows.h"
#include "utils/datetime.h"

namespace penlore {

// The folders of recent activity and of review, in their order.
inline constexpr std::string_view kRecentFolders[] = {"conversations", "notes/scratch",
                                                      "notes/manual", "clips", "plans"};
inline constexpr std::string_view kReviewFolders[] = {"conversations", "notes/scratch",
                                                      "notes/manual"};

// The `count` newest rows of each recent folder, in folder order (newest
// first, then by path within a folder); nothing when no watcher keeps the
// index.
std::optional<std::vector<ActivityRow>> kept_recent_rows(const std::filesystem::path& root,
                                                          size_t count);

// The candidates for review at `now` counted, and the one at `pick(count)`
// (folder order, then path); nothing when no watcher keeps the index.
struct ReviewPick {
  size_t count = 0;
  std::optional<ActivityRow> row;
};
std::optional<ReviewPick> kept_review_pick(const std::filesystem::path& root, TimePoint now,
                                           size_t (*pick)(size_t count));

}  // namespace penlore
