// The activity time of a Markdown file: the time in its front matter, else
// its modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/datetime.h"

namespace penlore {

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

}  // namespace penlore
