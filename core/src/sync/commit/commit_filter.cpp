/*
 * Builds the single text that tells which files a commit left out and why, joining one sentence
 * per file.
 */
#include "sync/commit/commit_filter.h"

#include <fmt/format.h>

#include "utils/path_text.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

constexpr size_t kNamedFiles = 10;

}  // namespace

std::string left_out_message(const std::vector<LeftOutFile>& files) {
  // A sentence per path, so that the window reads each with its reason.
  std::string text;
  for (size_t i = 0; i < files.size() && i < kNamedFiles; ++i) {
    std::string one = fmt::format(window_text("Not committed: {} ({})"),
                                  shown_text(files[i].path), files[i].reason);
    text = i == 0 ? std::move(one) : fmt::format(window_text("{}; {}"), text, one);
  }
  // With 12 files, ten are named and the last part counts 2 more; with exactly ten no count
  // follows, and an empty list gives an empty text.
  if (files.size() > kNamedFiles) {
    text = fmt::format(window_text("{}; {}"), text,
                       fmt::format(window_text("Not committed: {} more files"),
                                   files.size() - kNamedFiles));
  }
  return text;
}

}  // namespace penlore
