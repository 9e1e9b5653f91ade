// The metadata of a file or folder that tells whether it changed: kept with
// what was made of it (a folder's listing, a file's size), and compared
// again later instead of making it anew.
//
// A folder's times move with every change of its entries, but only as
// finely as the file system's clock ticks: a listing is trusted on the
// folder's metadata alone once it began well after the folder last changed
// (`listing_settled`), so that a change within the same tick as the one
// before cannot go unseen.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace penlore {

struct PathStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const PathStamp&) const = default;
};

// The metadata of `path` itself (a link is not followed); none when it
// cannot be read.
std::optional<PathStamp> path_stamp(const std::string& path);

// The current time of the system's clock, in nanoseconds since the epoch.
int64_t realtime_ns();

// Whether a listing of a folder whose metadata was `stamp` (read before it),
// begun at `listed_at_ns`, holds for as long as the metadata stays `stamp`.
bool listing_settled(const PathStamp& stamp, int64_t listed_at_ns);

}  // namespace penlore
