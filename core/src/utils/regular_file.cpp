/*
 * Opens, reads and overwrites files at paths that may turn out to hold something else. A read by
 * path goes from the checked open to the bounded loop, and the size seen by fstat travels along to
 * refuse an oversized file early and to size the buffer. Going over the limit is not an error at
 * this level: it comes back as a flag, which the small text reader turns into a failure.
 */
#include "utils/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {

Result<UniqueFd> open_regular_file(const std::filesystem::path& path, struct stat& info) {
  info = {};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return make_error(os_error_text(errno));
  if (::fstat(fd.get(), &info) != 0) return make_error(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error(kNotAFileMessage);
  return fd;
}

Result<BoundedRead> read_regular_file(const std::filesystem::path& path, std::uint64_t limit,
                                      OverLimit over) {
  struct stat info;
  auto fd = open_regular_file(path, info);
  if (!fd) return fd.err();
  return read_open_file(fd->get(), info, limit, over);
}

Result<std::size_t> read_fd_bounded(int fd, std::uint64_t size_hint, std::uint64_t limit,
                                    std::string& buffer) {
  // One byte past the limit tells a file that grew beyond it from one that
  // ends exactly there.
  const std::uint64_t cap = limit < UINT64_MAX ? limit + 1 : limit;
  // The extra byte lets the end be seen without growing the buffer: a 10000-byte file under a
  // large limit gets 10001 bytes, and the second read finds one byte of room and returns 0. A hint
  // of 0 still gets 4096, or the cap if that is smaller.
  const std::uint64_t first = std::min(cap, std::max<std::uint64_t>(size_hint + 1, 4096));
  if (buffer.size() < first) buffer.resize(static_cast<size_t>(first));
  size_t used = 0;
  while (used < cap) {
    // Room must never be 0 here, since a zero-length read would look like the end of the file.
    if (used == buffer.size()) {
      buffer.resize(static_cast<size_t>(std::min<std::uint64_t>(cap, buffer.size() * 2)));
    }
    const size_t room = static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), cap)) - used;
    ssize_t n = ::read(fd, buffer.data() + used, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  return used;
}

Result<BoundedRead> read_open_file(int fd, const struct stat& info, std::uint64_t limit,
                                   OverLimit over) {
  BoundedRead read;
  read.info = info;
  read.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (read.size > limit) {
    read.over_limit = true;
    if (over == OverLimit::skip) return read;
  }
  auto used = read_fd_bounded(fd, read.size, limit, read.bytes);
  if (!used) return used.err();
  read.bytes.resize(*used);
  // The file grew after fstat. With 90 bytes at first, a limit of 100 and 150 bytes now, 101 are
  // read and `size` becomes 101, a lower bound.
  if (*used > limit) {
    read.over_limit = true;
    read.size = std::max<std::uint64_t>(read.size, *used);
    if (over == OverLimit::skip) {
      read.bytes.clear();
    } else {
      read.bytes.resize(static_cast<size_t>(limit));
    }
  }
  return read;
}

std::string file_too_large_message(std::uint64_t size, std::uint64_t limit) {
  return fmt::format(window_text("File too large: {} bytes (max {} bytes)"), size, limit);
}

// Matches on the message's opening words, so they must change together with
// `file_too_large_message`.
bool is_file_too_large(const Error& error) { return error.message.starts_with("File too large: "); }

Result<std::string> read_small_text_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto read = read_regular_file(path, limit);
  if (!read) return read.err();
  if (read->over_limit) return make_error(file_too_large_message(read->size, limit));
  if (!is_valid_utf8(read->bytes)) return make_error(kInvalidUtf8Message);
  return std::move(read->bytes);
}

Status overwrite_regular_file(int dir, const char* name, std::string_view content, int open_flags) {
  struct stat info;
  const int stat_flags = (open_flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
  // A failed fstatat is passed over: a missing file is about to be created, and openat reports
  // other errors itself.
  if (::fstatat(dir, name, &info, stat_flags) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return make_error(kNotAFileMessage);
  }
  UniqueFd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | open_flags, 0666));
  if (!fd.valid()) return make_error(os_error_text(errno));
  // Checked again on the descriptor, because the name may have come to mean another object since
  // fstatat.
  if (::fstat(fd.get(), &info) != 0) return make_error(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error(kNotAFileMessage);
  if (auto written = replace_content_in_place(fd.get(), content); !written) return written;
  if (fd.close() != 0) return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace penlore
