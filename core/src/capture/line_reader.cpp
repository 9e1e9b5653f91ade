/*
 * Finds line ends with memchr inside a growing buffer that is refilled by plain read calls. A call
 * to next searches the unread bytes first and turns to fill only when they hold no line feed,
 * looping until a line is complete or fill reports the end. The unread bytes lie between begin_
 * and end_, and offset_ plus their number equals file_pos_. Starting elsewhere needs seek, which
 * drops what is buffered.
 */
#include "capture/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "utils/text_file.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr size_t kInitialBuffer = 64 * 1024;

}  // namespace

Result<LineReader> LineReader::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  return LineReader(fd);
}

LineReader::LineReader(int fd) : fd_(fd), buffer_(kInitialBuffer) {}

// The source is left with -1 as its descriptor, so its destructor closes nothing and the file is
// closed once.
LineReader::LineReader(LineReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      scanned_(other.scanned_),
      offset_(other.offset_),
      file_pos_(other.file_pos_),
      limit_(other.limit_) {}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    begin_ = other.begin_;
    end_ = other.end_;
    scanned_ = other.scanned_;
    offset_ = other.offset_;
    file_pos_ = other.file_pos_;
    limit_ = other.limit_;
  }
  return *this;
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

Result<uint64_t> LineReader::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return make_error(os_error_text(errno));
  return static_cast<uint64_t>(info.st_size);
}

Result<bool> LineReader::line_starts_at(uint64_t offset) const {
  if (offset == 0) return true;
  auto length = size();
  if (!length) return length.err();
  if (*length < offset) return false;
  char before = 0;
  for (;;) {
    // pread leaves the file position alone, so this check does not disturb the reads made by fill.
    // If the file shrinks after the length check, n is 0 and the answer is false.
    ssize_t n = ::pread(fd_, &before, 1, static_cast<off_t>(offset - 1));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_error_text(errno));
    return n == 1 && before == '\n';
  }
}

Status LineReader::seek(uint64_t offset, uint64_t limit) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return make_error(os_error_text(errno));
  }
  begin_ = end_ = scanned_ = 0;
  offset_ = file_pos_ = offset;
  limit_ = limit;
  return ok_status();
}

Result<bool> LineReader::fill() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // After the move above, a full buffer means that one unfinished line fills it, so it doubles, at
  // first from 65536 to 131072 bytes.
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  size_t room = buffer_.size() - end_;
  if (limit_ <= file_pos_) return false;
  room = static_cast<size_t>(std::min<uint64_t>(room, limit_ - file_pos_));
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data() + end_, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) return false;
    end_ += static_cast<size_t>(n);
    file_pos_ += static_cast<uint64_t>(n);
    return true;
  }
}

Result<bool> LineReader::next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const void* found = std::memchr(start + scanned_, '\n', end_ - begin_ - scanned_);
    if (found) {
      const char* feed = static_cast<const char*>(found);
      std::string_view raw(start, static_cast<size_t>(feed - start));
      if (!is_valid_utf8(raw)) return make_error(kInvalidUtf8Message);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      line = raw;
      // Counts the line feed and a removed '\r' too: "ab\r\n" returns 2 bytes and moves both
      // positions by 4.
      size_t consumed = static_cast<size_t>(feed - start) + 1;
      begin_ += consumed;
      offset_ += consumed;
      scanned_ = 0;
      return true;
    }
    // Keeps a long line from being searched again from its start after a refill. The unread bytes
    // stay buffered when fill returns false, so a later call goes on with whatever has been
    // appended, up to the limit.
    scanned_ = end_ - begin_;
    auto more = fill();
    if (!more) return more.err();
    if (!*more) return false;
  }
}

}  // namespace penlore
