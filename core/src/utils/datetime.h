// Local time: the time stamp text written into files and the local date text.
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

// Milliseconds since the epoch, cut off (towards the past) to whole milliseconds.
int64_t epoch_millis(TimePoint t);

}  // namespace penlore
