// Answers of the dashboard from the search index instead of the files,
// while the file watcher keeps the index: it then costs the changes queued
// since the last look (or, right after start, the one full pass that every
// reader of the index waits for), not a walk that reads every file.
//
// Right after start the dashboard waits for the watcher's own pass rather
// than asking for the index's lock: a search typed meanwhile then runs the
// pass (the background one gives way to it), not a dashboard command ahead
// of it. And it reads nothing while a search runs: a refresh after a change
// never competes with a keystroke.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/search/search_activity.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_recovery.h"

namespace penlore {

// How long the dashboard waits for the watcher's pass before it asks for the
// lock itself (a machine too busy for a pass of the lowest priority).
inline constexpr std::chrono::milliseconds kDashboardArmingWait{3000};
// How long it lets searches go first.
inline constexpr std::chrono::milliseconds kDashboardSearchWait{2000};

// Change notes of the index a kept answer takes in one by one, up to this
// many; more, and it reads every row again.
inline constexpr size_t kMostChangeNotesTaken = 2048;

// The index in `folders` of the folder a repository-relative path lies in
// (at any depth), or -1.
inline int folder_of_path(std::string_view path, std::span<const std::string_view> folders) {
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string_view folder = folders[i];
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// `read(db)` (a Result) on the index of `root` once it holds every change
// made before the call. Nothing without a watcher keeping the index, or when
// the index cannot be brought up to date or read: the caller then looks at
// the files itself.
template <typename Read>
auto read_current_index(const std::filesystem::path& root, Read&& read)
    -> std::optional<std::decay_t<decltype(read(std::declval<SqliteDb&>()).value())>> {
  if (!find_index_keeper(root)) return std::nullopt;
  (void)wait_until_no_search(kDashboardSearchWait);
  auto answer = with_index(root, [&](SqliteDb& db) -> decltype(read(db)) {
    if (auto s = bring_index_up_to_date_after_arming(db, root, kDashboardArmingWait); !s.ok()) {
      return s.err();
    }
    return read(db);
  });
  if (!answer.ok()) return std::nullopt;
  return std::move(answer).value();
}

}  // namespace penlore
