/*
 * Decides which changed paths a commit leaves out and words the answer that names them. One part
 * finds folders that are symbolic links and sorts them by where they lead, remembering each result
 * for the life of the object. The other judges a single file from its lstat data alone, and the
 * message joins the resulting paths and reasons.
 */
#include "sync/commit_filter.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace penlore {
namespace {

constexpr size_t kNamedFiles = 10;

// "64 MiB", "512 KiB", "100 bytes".
std::string size_text(std::uint64_t bytes) {
  // Only exact multiples take the larger unit, so no size is rounded: 1572864 bytes gives "1536
  // KiB", 1000 gives "1000 bytes".
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes >= (1ull << 10) && bytes % (1ull << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

// Both arguments are borrowed, the root by reference, so they must outlive this object.
LinkedFolders::LinkedFolders(const std::filesystem::path& root, git_index* index)
    : root_(root), index_(index) {
  std::error_code ec;
  canonical_root_ = std::filesystem::canonical(root, ec);
  if (ec) canonical_root_ = root;
}

std::optional<std::pair<std::string, LinkedBy>> LinkedFolders::above(const std::string& rel) {
  // Goes from the top down: for "a/b/c.md" it tests "a", then "a/b", never the file itself, so the
  // outermost link is the one returned.
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    std::string folder = rel.substr(0, slash);
    if (std::optional<LinkedBy> by = link_at(folder)) return std::pair(std::move(folder), *by);
  }
  return std::nullopt;
}

std::optional<LinkedBy> LinkedFolders::link_at(const std::string& rel) {
  auto known = known_.find(rel);
  if (known != known_.end()) return known->second;
  std::optional<LinkedBy> by;
  struct stat info;
  const std::filesystem::path path = root_ / rel;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) {
      size_t at = 0;
      const std::string prefix = rel + "/";
      const bool tracked_below =
          index_ && git_index_find_prefix(&at, index_, prefix.c_str()) == 0;
      git_error_clear();
      by = tracked_below ? LinkedBy::outside : LinkedBy::nowhere;
    } else if (std::filesystem::is_directory(target, ec)) {
      // Compared part by part, not as text: with root /d/notes, /d/notes2 is outside; the root
      // itself counts as inside.
      const auto [end, _] = std::mismatch(canonical_root_.begin(), canonical_root_.end(),
                                          target.begin(), target.end());
      by = end == canonical_root_.end() ? LinkedBy::inside : LinkedBy::outside;
    }
  }
  // "No link" is remembered too, so a later change on disk goes unnoticed by this object.
  known_.emplace(rel, by);
  return by;
}

std::optional<std::string> left_out_reason(const struct stat& info, std::uint64_t limit) {
  if (S_ISLNK(info.st_mode)) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  if (info.st_nlink > 1) return std::string("more than one hard link");
  // A file of exactly the limit passes.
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
  // Twelve files give ten names, then " and 2 more".
  if (files.size() > kNamedFiles) text += fmt::format(" and {} more", files.size() - kNamedFiles);
  return text;
}

}  // namespace penlore
