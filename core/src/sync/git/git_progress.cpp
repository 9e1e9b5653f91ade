#include "sync/git/git_progress.h"

#include <algorithm>
#include <charconv>

#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr std::string_view kRemote = "remote: ";

// Digits at the start of `text`, taken off it.
std::optional<uint64_t> take_number(std::string_view& text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

bool take(std::string_view& text, std::string_view part) {
  if (!text.starts_with(part)) return false;
  text.remove_prefix(part.size());
  return true;
}

// "<title>: <counters>[, <anything>]" where the counters are "NN% (d/t)" or
// a number alone: whether the record has that form, and its count when it
// has a total.
struct Form {
  bool progress = false;
  std::optional<GitCount> count;
};

Form progress_form(std::string_view record) {
  record = trim(record);
  take(record, kRemote);
  const size_t colon = record.find(": ");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string_view rest = record.substr(colon + 2);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  auto first = take_number(rest);
  if (!first) return {};
  std::optional<GitCount> count;
  if (take(rest, "% (")) {
    auto done = take_number(rest);
    if (!done || !take(rest, "/")) return {};
    auto total = take_number(rest);
    if (!total || !take(rest, ")") || *first > 100) return {};
    count = GitCount{*done, *total};
  }
  if (!rest.empty() && !rest.starts_with(",")) return {};
  return {true, count};
}

// The lines pack-objects writes only when it shows progress.
bool pack_summary(std::string_view record) {
  record = trim(record);
  take(record, kRemote);
  if (take(record, "Delta compression using up to ")) return true;
  if (!take(record, "Total ")) return false;
  return take_number(record) && take(record, " (delta ");
}

}  // namespace

std::optional<GitCount> git_progress_count(std::string_view record) {
  return progress_form(record).count;
}

std::string without_git_progress(std::string_view stderr_bytes) {
  std::string kept;
  while (!stderr_bytes.empty()) {
    const size_t end = std::min(stderr_bytes.find_first_of("\r\n"), stderr_bytes.size());
    const std::string_view record = stderr_bytes.substr(0, end);
    // A record ends at "\r" (git's progress, a server's line), "\n", or
    // "\r\n" (as ssh ends some of its own); what is kept reads as lines.
    size_t next = end;
    if (next < stderr_bytes.size() && stderr_bytes[next] == '\r') ++next;
    if (next < stderr_bytes.size() && stderr_bytes[next] == '\n') ++next;
    const bool ended = next > end;
    stderr_bytes.remove_prefix(next);
    if (progress_form(record).progress || pack_summary(record)) continue;
    kept.append(record);
    if (ended) kept += '\n';
  }
  return kept;
}

void GitProgressReader::feed(std::string_view bytes) {
  partial_.append(bytes);
  size_t start = 0;
  for (size_t end = partial_.find_first_of("\r\n"); end != std::string::npos;
       end = partial_.find_first_of("\r\n", start)) {
    if (auto count = git_progress_count(std::string_view(partial_).substr(start, end - start))) {
      report_sync_progress(SyncProgress{stage_, count->done, count->total});
    }
    start = end + 1;
  }
  partial_.erase(0, start);
}

}  // namespace penlore
