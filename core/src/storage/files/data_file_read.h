// Reading the files of the data directory.
//
// What lies in the data directory is not all this machine's own doing: a
// pull brings symbolic links wherever another clone pointed them (another
// folder of the home directory, /dev/zero, /proc/self/environ), and a hard
// link made in a note folder gives a file outside a second name inside. Every
// read of a file of the data directory goes through `DataFileReader`, which
// reads only what belongs there:
//
// - the path is opened without blocking (a FIFO or a terminal never holds
//   the thread), links followed, and everything else is checked on the open
//   descriptor, so that the check and the read see the same object;
// - a regular file only: no device, FIFO or socket, and nothing of /proc or
//   /sys, whose entries pass for regular files of size 0;
// - the file actually opened lies inside the data directory (its real path,
//   as the kernel reports it for the descriptor), whatever links led there;
// - a file with a second name is refused, since that name may lie outside:
//   the one exception is the caller's (the link a pull keeps of a
//   local-only file, sync/working_tree/kept_local_files.h);
// - never more than a limit is read, even from a file that grows meanwhile.
//
// The reader resolves the data directory once, when it is made; one reader
// serves a walk of many files, from any number of threads.
//
// A file that a walk of the data directory listed (walk_folder never follows
// a link) is known to lie inside by the listing itself: opened without
// following a link at its end, it is the file listed when its inode and
// device are those of the listing and of the data directory, and then its
// checks are the one `fstat` (no second look at its real path, no question
// to the file system it lies on). Anything else gets the checks above.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "utils/regular_file.h"
#include "utils/result.h"
#include "utils/unique_fd.h"
#include "utils/window_text.h"

namespace penlore {

// The largest file of the data directory read whole: beyond anything written
// by hand or captured, short of what would exhaust memory.
inline constexpr std::uint64_t kDataFileLimit = 64ull << 20;

inline constexpr const char* kHardLinkedMessage = window_text("File has more than one hard link");
inline constexpr const char* kOutsideDataDirMessage =
    window_text("File lies outside the data directory");

// Whether a file with more than one name may be read all the same: given its
// path relative to the data directory ('/' separators) and its metadata.
using SecondNameCheck = std::function<bool(const std::string& rel_path, const struct stat& info)>;

class DataFileReader {
 public:
  // `root`: the data directory. `second_name` may allow a file with more
  // than one name; none allows none.
  explicit DataFileReader(const std::filesystem::path& root, SecondNameCheck second_name = {});

  // Opens `path` (a file of the data directory) and checks it as above.
  // Fails with the operating system's text, "Not a file", "File lies outside
  // the data directory" or "File has more than one hard link".
  Result<UniqueFd> open(const std::string& path, struct stat& info) const;

  // Opens and reads the file whole, at most `limit` bytes, as
  // `read_regular_file` does (`over` tells what a larger file gives).
  Result<BoundedRead> read(const std::filesystem::path& path, std::uint64_t limit = kDataFileLimit,
                           OverLimit over = OverLimit::skip) const;

  // Opens and reads the file whole into `buffer` (storage reused across
  // calls, see `read_fd_bounded`) and returns its bytes as a view into it; a
  // file larger than `limit` fails with "File too large: …".
  Result<std::string_view> read_into(const std::string& path, std::string& buffer,
                                     struct stat& info, std::uint64_t limit = kDataFileLimit) const;
  // The same for a file a walk of the data directory listed with `inode`
  // (0 when the listing gave none).
  Result<std::string_view> read_listed_into(const std::string& path, std::uint64_t inode,
                                            std::string& buffer, struct stat& info,
                                            std::uint64_t limit = kDataFileLimit) const;

  // The whole file as UTF-8 text, at most `limit` bytes; fails as `read`
  // does, with "File too large: …" or "stream did not contain valid UTF-8".
  Result<std::string> read_text(const std::filesystem::path& path,
                                std::uint64_t limit = kDataFileLimit) const;

  // True for the failures that say the file is not one of the data
  // directory's own (outside it, not a regular file, a second name), as
  // opposed to one that could not be read.
  static bool refused(const Error& error);

 private:
  // Opens `path` with its checks: all of them, or only the one `fstat` for
  // the listed file of `inode`.
  Result<UniqueFd> open_checked(const std::string& path, std::uint64_t inode,
                                struct stat& info) const;

  std::string root_;  // resolved, without a trailing '/'; empty when unresolved
  dev_t root_device_ = 0;
  Error root_error_;
  SecondNameCheck second_name_;
};

}  // namespace penlore
