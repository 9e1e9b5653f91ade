// Reading files named by the user, where anything may sit at the path.
//
// A page that shows a file must not hang the window's thread on a FIFO or a
// terminal, nor read /dev/zero until memory runs out. Every such file is
// opened without blocking, checked with fstat on the open descriptor (so the
// check and the read see the same object), and refused unless it is a
// regular file. Reads are bounded: never more than the limit plus one byte,
// so a file that grows while it is read cannot push past the limit either.
// No state; safe on any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"
#include "utils/unique_fd.h"
#include "utils/window_text.h"

namespace penlore {

inline constexpr const char* kNotAFileMessage = window_text("Not a file");

// Opens `path` for reading, links followed, with O_NONBLOCK so that opening
// a FIFO or a device returns at once. `info` receives the open file's
// metadata. Fails with the operating system's text, or "Not a file" for
// anything but a regular file (folders included).
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, struct stat& info);

struct BoundedRead {
  std::string bytes;        // the bytes read (see `read_regular_file`)
  std::uint64_t size = 0;   // the file's size: fstat's, or what was read when it grew
  bool over_limit = false;  // the file holds more than the limit
  struct stat info {};      // the open file's metadata
};

// What `read_regular_file` does with a file larger than the limit.
enum class OverLimit {
  skip,  // read nothing: the caller refuses the file by its size
  head,  // read its first `limit` bytes
};

// Reads a regular file of at most `limit` bytes whole. A larger file (by its
// size before reading, or by what a read finds) comes back with `over_limit`
// set and, by `over`, no bytes or its first `limit` bytes.
Result<BoundedRead> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                      OverLimit over = OverLimit::skip);

// `read_regular_file` on a file already open and checked: `info` is its
// fstat. The descriptor's position moves to where the read stopped.
Result<BoundedRead> read_open_file(int fd, const struct stat& info, std::uint64_t limit,
                                   OverLimit over = OverLimit::skip);

// Reads at most `limit` + 1 bytes from `fd` into `buffer`, whose storage is
// reused and grown as needed (its size may exceed what was read), and returns
// the number of bytes read: more than `limit` tells a file larger than the
// limit. `size_hint` (fstat's size) sizes the buffer for one read.
Result<std::size_t> read_fd_bounded(int fd, std::uint64_t size_hint, std::uint64_t limit,
                                    std::string& buffer);

// "File too large: {size} bytes (max {limit} bytes)".
std::string file_too_large_message(std::uint64_t size, std::uint64_t limit);
// True for a failure worded by `file_too_large_message`.
bool is_file_too_large(const Error& error);

// The largest small local file (settings, configuration, key, state and
// record files) that `read_small_text_file` reads.
inline constexpr std::uint64_t kSmallFileLimit = 1ull << 20;

// A small local file read whole as UTF-8 text through `read_regular_file`:
// never waits on a FIFO or device, never reads past `limit`. Fails with the
// operating system's text, "Not a file", "File too large: ..." or
// "stream did not contain valid UTF-8".
Result<std::string> read_small_text_file(const std::filesystem::path& path,
                                         std::uint64_t limit = kSmallFileLimit);

// Replaces the whole content of the file `name` (relative to the folder
// descriptor `dir`, or AT_FDCWD), creating it when missing, in place
// (replace_content_in_place). Something other than a regular file or a
// folder is refused with "Not a file" before it is opened, and the open does
// not wait on a FIFO; a folder fails with the operating system's text.
// `open_flags` adds flags such as O_NOFOLLOW.
Status overwrite_regular_file(int dir, const char* name, std::string_view content, int open_flags = 0);

}  // namespace penlore
