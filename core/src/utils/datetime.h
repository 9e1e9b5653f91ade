// Local time: the time stamp text written into files, the local date text,
// and the activity time of a Markdown file.
//
// All local-time conversion goes through this module, which uses libc
// (localtime_r, tzset) so that the `TZ` environment variable is honoured.
// Safe to call from several threads as long as nobody changes `TZ` meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace penlore {

using TimePoint = std::chrono::system_clock::time_point;

// The current instant from the system clock.
TimePoint now();

// RFC 3339 in local time with whole seconds (a fraction is cut off) and a
// numeric offset; a zero offset is "+00:00", never "Z".
// Example: "2024-03-31T02:30:00+02:00".
std::string timestamp_text(TimePoint t);

// `t` in local time written with a strftime pattern, e.g. "%H:%M:%S".
std::string local_time_text(TimePoint t, const char* format);

// An RFC 3339 date-time ("T", "t" or a blank between date and time, an
// optional fraction, "Z" or a numeric offset) as an instant.
std::optional<TimePoint> parse_rfc3339(std::string_view value);

// The local date of `t`, "%Y-%m-%d".
std::string local_date_text(TimePoint t);

// The local wall-clock time `local` (a naive date-time, counted as if it were
// UTC) as an instant: when the clocks were set back and it occurs twice, the
// later instant; nothing when it does not occur (clocks set forward).
std::optional<TimePoint> local_to_instant(std::chrono::sys_seconds local);

// A file's modification time as a system-clock instant.
TimePoint to_time_point(std::filesystem::file_time_type mtime);

// When a Markdown file was last active.
struct ActivityTime {
  std::string activity_at;  // time stamp text, local zone
  int64_t activity_ts = 0;  // milliseconds since the Unix epoch
};

// The time stamp of the file's front matter ("updated:", else "date:", else
// "created:"), or the modification time `mtime` when there is none or it
// cannot be read as a time. Never fails.
ActivityTime document_time(std::string_view text, TimePoint mtime);
ActivityTime document_time(std::string_view text, std::filesystem::file_time_type mtime);

// Milliseconds since the epoch, cut off (towards the past) to whole milliseconds.
int64_t epoch_millis(TimePoint t);

}  // namespace penlore
