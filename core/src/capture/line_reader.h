// Streaming reader of the complete lines of a file that another program may
// still be appending to (the assistants' history files and transcripts).
//
// Only lines ended by a line feed are returned; a last line without one is
// still being written and is left for a later read, so `offset()` never
// passes it. Lines are checked to be UTF-8. Memory use is bounded by the
// longest line, never the file. Not thread-safe; one reader per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

class LineReader {
 public:
  // Opens `path` for reading only.
  static Result<LineReader> open(const std::filesystem::path& path);

  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The file's current length.
  Result<uint64_t> size() const;
  // True when a line can begin at byte `offset`: the file is that long and
  // the byte before it is a line feed (or `offset` is 0).
  Result<bool> line_starts_at(uint64_t offset) const;
  // Starts reading at byte `offset`, stopping at byte `limit` (the default:
  // the end of the file, wherever it lies when reached).
  Status seek(uint64_t offset, uint64_t limit = std::numeric_limits<uint64_t>::max());

  // The next complete line, without its "\n" or "\r\n"; the view stays valid
  // until the next call. False at the end (before an unfinished last line).
  // A read error or a line that is not UTF-8 is an error, with the operating
  // system's text or "stream did not contain valid UTF-8".
  Result<bool> next(std::string_view& line);

  // Byte offset just past the last line returned.
  uint64_t offset() const { return offset_; }

 private:
  explicit LineReader(int fd);
  // Reads more bytes behind the unread ones; false at the end or the limit.
  Result<bool> fill();

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first unread byte in buffer_
  size_t end_ = 0;    // end of the bytes read into buffer_
  size_t scanned_ = 0;  // bytes after begin_ known to hold no line feed
  uint64_t offset_ = 0;
  uint64_t file_pos_ = 0;  // file position of buffer_[end_]
  uint64_t limit_ = std::numeric_limits<uint64_t>::max();
};

}  // namespace penlore
