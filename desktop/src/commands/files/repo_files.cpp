/*
 * Gathers what a listing needs of one file: the start of its text, its metadata and its path below
 * the root. The functions share no state, and failures become an empty string or no value.
 */
#include "commands/files/repo_files.h"

#include <sys/stat.h>

#include <chrono>
#include <string_view>
#include <utility>

#include "storage/files/data_file_read.h"
#include "utils/unicode.h"

namespace penlore {

std::string read_file_head(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto read = DataFileReader(root).read(path, kFileHeadBytes, OverLimit::head);
  if (!read) return {};
  std::string bytes = std::move(read->bytes);
  const std::size_t filled = bytes.size();
  if (is_valid_utf8(bytes)) return bytes;
  // A character cut at the limit is left out; bytes that are no UTF-8
  // before it make the file no text file.
  if (filled == kFileHeadBytes) {
    // A UTF-8 character has at most four bytes, so a cut one leaves at most three at the end. With
    // two bytes of a three-byte character inside the limit, the second pass drops both.
    for (std::size_t cut = 1; cut < 4; ++cut) {
      std::string_view kept = std::string_view(bytes).substr(0, filled - cut);
      if (is_valid_utf8(kept)) return std::string(kept);
    }
  }
  return {};
}

std::optional<FileElement> stat_file(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  using namespace std::chrono;
  auto since_epoch = seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec);
  return FileElement{path, TimePoint(duration_cast<system_clock::duration>(since_epoch)),
                     static_cast<uint64_t>(st.st_size)};
}

std::string repo_relative_text(const std::filesystem::path& root, const std::filesystem::path& full) {
  std::string_view text = full.native();
  std::string_view base = root.native();
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  // The "/" test keeps siblings out: "/data" is no parent of "/database/a.md". The size test comes
  // first so that the index stays in range.
  if (text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/') {
    text.remove_prefix(base.size());
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  }
  return lossy_utf8(text);
}

}  // namespace penlore
