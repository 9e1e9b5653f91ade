// The dashboard's statistics and sync status: how many notes of each kind
// the data directory holds, how large the repository is, and where the
// repository stands against its remote.
//
// Both commands only read (the file system, the configuration, git and the
// repository); they may run on any thread, side by side.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

// The folders whose Markdown files the five counts of `Stats` are, in the
// order of its fields.
inline constexpr std::array<std::string_view, 5> kStatsFolders = {
    "conversations", "notes/manual", "notes/scratch", "clips", "plans"};

struct Stats {
  uint64_t conversations = 0;
  uint64_t manuals = 0;
  uint64_t scratch_notes = 0;
  uint64_t clips = 0;
  uint64_t plans = 0;
  uint64_t tracked_files = 0;
  double total_size_kb = 0;
  double repository_size_kb = 0;
};
void to_json(Json& j, const Stats& r);

// A size in bytes as the record's fractional KiB.
inline double kib_of_bytes(uint64_t bytes) { return static_cast<double>(bytes) / 1024.0; }

struct SyncStatus {
  bool initialized = false;
  std::string sync_dir;
  std::string git_remote;
  std::string git_branch;
  uint64_t unpushed = 0;
  uint64_t behind = 0;
  std::string last_commit_id;    // 7 hexadecimal digits, or ""
  std::string last_commit_msg;   // the commit's summary, or ""
  std::string last_commit_time;  // RFC 3339 in the commit's own offset, or ""
  std::string checked_at;        // RFC 3339 local time, or "" without a data directory
  // A remote is set and a sync has reached it: its branch has a
  // remote-tracking reference here.
  bool remote_synced = false;
};
void to_json(Json& j, const SyncStatus& r);

// The figures of the data directory `root`.
Result<Stats> get_stats(const std::filesystem::path& root);
// Never fails; `root` need not exist.
SyncStatus get_status(const std::filesystem::path& root);

// The Markdown files (extension "md", case-sensitive) below `dir` at any
// depth; 0 when it does not exist.
uint64_t count_md_files(const std::filesystem::path& dir);

// A commit time (seconds since the epoch) shown in its recorded offset from
// UTC, e.g. "2024-05-01T15:30:00+05:30"; nothing when the offset is a day or
// more, or the date has no four-digit year.
std::optional<std::string> commit_time_text(int64_t seconds, int offset_minutes);

}  // namespace penlore
