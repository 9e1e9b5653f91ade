#include "storage/files/document_time.h"

#include <date/date.h>
#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "storage/files/front_matter.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

using std::chrono::sys_seconds;

// One pair of matching quotes around the whole value, if any.
std::string_view strip_quote_pair(std::string_view value) {
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\'')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Reads all of `value` with the strftime-style `format` as a naive date-time.
// Only a text of digits in the places of a date and a time reaches the
// parser: its seconds field reads into a floating-point number that stays
// unset when no digit follows the last ':', and converting that is undefined.
std::optional<sys_seconds> parse_naive(std::string_view value, const char* format) {
  static const RE2 kShape(
      R"([+-]?[0-9]{1,4}-[0-9]{1,2}-[0-9]{1,2}(?:[\t\n\v\f\r ]*|T)[0-9]{1,2}:[0-9]{1,2}(?::[0-9]{1,2})?)");
  if (!RE2::FullMatch(re2::StringPiece(value.data(), value.size()), kShape)) return std::nullopt;
  std::istringstream in{std::string(value)};
  date::local_seconds parsed;
  in >> date::parse(format, parsed);
  if (in.fail()) return std::nullopt;
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return sys_seconds(parsed.time_since_epoch());
}

std::optional<sys_seconds> parse_naive_date(std::string_view value) {
  std::istringstream in{std::string(value)};
  date::local_days parsed;
  in >> date::parse("%Y-%m-%d", parsed);
  if (in.fail()) return std::nullopt;
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return sys_seconds(parsed.time_since_epoch());
}

ActivityTime activity_of(TimePoint t) { return ActivityTime{timestamp_text(t), epoch_millis(t)}; }

// The instant a front-matter time value names: an RFC 3339 time as it is;
// a date alone, or a date and a time without a zone ("2026-03-01 14:05",
// with or without seconds, or with a 'T'), read in the local time zone.
// Nothing for any other text: the caller takes the file's time then.
std::optional<TimePoint> read_time_value(std::string_view value) {
  if (auto instant = parse_rfc3339(value)) return instant;
  std::optional<sys_seconds> local = parse_naive_date(value);
  if (!local) local = parse_naive(value, "%Y-%m-%d %H:%M:%S");
  if (!local) local = parse_naive(value, "%Y-%m-%d %H:%M");
  if (!local && value.find('T') != std::string_view::npos &&
      value.find('Z') == std::string_view::npos && value.find('+') == std::string_view::npos) {
    local = parse_naive(value, "%Y-%m-%dT%H:%M:%S");
    if (!local) local = parse_naive(value, "%Y-%m-%dT%H:%M");
  }
  if (!local) return std::nullopt;
  auto instant = local_to_instant(*local);
  if (!instant) return std::nullopt;
  return TimePoint(*instant);
}

}  // namespace

ActivityTime document_time(std::string_view text, std::filesystem::file_time_type mtime) {
  return document_time(text, to_time_point(mtime));
}

ActivityTime document_time(std::string_view text, TimePoint mtime) {
  ActivityTime fallback{timestamp_text(mtime), std::max<int64_t>(0, epoch_millis(mtime))};

  auto raw = front_matter_time_value(text);
  if (!raw) return fallback;
  // The reader removed one pair of quotes already; a second pair goes here.
  std::string_view value = trim(strip_quote_pair(trim(*raw)));
  if (value.empty() || parse_naive_date(value)) return fallback;
  static constexpr std::string_view kUtcSuffix = " UTC";
  if (value.size() >= kUtcSuffix.size() && value.ends_with(kUtcSuffix)) {
    value = trim(value.substr(0, value.size() - kUtcSuffix.size()));
  }
  auto instant = read_time_value(value);
  return instant ? activity_of(*instant) : fallback;
}

}  // namespace penlore
