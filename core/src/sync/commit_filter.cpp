#include "sync/commit_filter.h"

#include <fmt/format.h>

namespace penlore {
namespace {

constexpr size_t kNamedFiles = 10;

// "64 MiB", "512 KiB", "100 bytes".
std::string size_text(std::uint64_t bytes) {
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes >= (1ull << 10) && bytes % (1ull << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

std::optional<std::string> left_out_reason(const struct stat& info, std::uint64_t limit) {
  if (S_ISLNK(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  if (info.st_nlink > 1) return std::string("more than one hard link");
  if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > limit) {
    return "larger than " + size_text(limit);
  }
  return std::nullopt;
}

std::string left_out_message(const std::vector<LeftOutFile>& files) {
  std::string text = "Not committed: ";
  for (size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("{} ({})", files[i].path, files[i].reason);
  }
  if (files.size() > kNamedFiles) text += fmt::format(" and {} more", files.size() - kNamedFiles);
  return text;
}

}  // namespace penlore
