#include "sync/commit/commit_filter.h"

#include <fmt/format.h>

#include "utils/path_text.h"

namespace penlore {
namespace {

constexpr size_t kNamedFiles = 10;

}  // namespace

std::string left_out_message(const std::vector<LeftOutFile>& files) {
  std::string text = "Not committed: ";
  for (size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("{} ({})", shown_text(files[i].path), files[i].reason);
  }
  if (files.size() > kNamedFiles) text += fmt::format(" and {} more", files.size() - kNamedFiles);
  return text;
}

}  // namespace penlore
