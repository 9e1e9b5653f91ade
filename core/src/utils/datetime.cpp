#include "utils/datetime.h"

#include <date/date.h>
#include <fmt/format.h>
#include <re2/re2.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include "utils/unicode.h"

namespace penlore {
namespace {

using std::chrono::sys_seconds;

// localtime_r does not look at `TZ` again once the zone is loaded, so every
// public entry point calls sync_zone() first. tzset() itself is called only
// when `TZ` changed: with `TZ` unset glibc would stat /etc/localtime under its
// global zone lock on every call, which serialises threads that convert
// many times (the index computes an activity time per file).
void sync_zone() {
  static std::mutex mutex;
  static std::optional<std::string> last_seen;
  static bool loaded = false;
  std::lock_guard lock(mutex);
  const char* tz = std::getenv("TZ");
  std::optional<std::string> current = tz ? std::optional<std::string>(tz) : std::nullopt;
  if (loaded && current == last_seen) return;
  tzset();
  last_seen = std::move(current);
  loaded = true;
}

std::tm local_tm(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

long local_offset(time_t t) { return local_tm(t).tm_gmtoff; }

// The whole seconds a TimePoint holds (its nanosecond count spans about
// 1677-09-21 to 2262-04-11), with a second's room left for a fraction.
constexpr std::chrono::seconds kFirstSecond =
    std::chrono::ceil<std::chrono::seconds>(TimePoint::min().time_since_epoch());
constexpr std::chrono::seconds kLastSecond =
    std::chrono::floor<std::chrono::seconds>(TimePoint::max().time_since_epoch()) -
    std::chrono::seconds(1);

// `seconds` since the epoch plus a fraction below one second as a TimePoint,
// or nothing when the clock cannot hold it.
std::optional<TimePoint> checked_time_point(std::chrono::seconds seconds,
                                            std::chrono::nanoseconds fraction) {
  if (seconds < kFirstSecond || seconds > kLastSecond) return std::nullopt;
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(seconds) +
                   std::chrono::duration_cast<TimePoint::duration>(fraction));
}

}  // namespace

std::optional<TimePoint> parse_rfc3339(std::string_view value) {
  static const RE2 pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:[Zz]|([+-])(\d{2}):(\d{2}))$)");
  int year, month, day, hour, minute, second;
  // Groups that may not take part are read as text: RE2 cannot convert an
  // absent group to a number.
  std::string fraction, sign, offset_hours_text, offset_minutes_text;
  if (!RE2::FullMatch(re2::StringPiece(value.data(), value.size()), pattern, &year, &month, &day,
                      &hour, &minute, &second, &fraction, &sign, &offset_hours_text,
                      &offset_minutes_text)) {
    return std::nullopt;
  }
  const int offset_hours = sign.empty() ? 0 : std::stoi(offset_hours_text);
  const int offset_minutes = sign.empty() ? 0 : std::stoi(offset_minutes_text);
  date::year_month_day ymd{date::year(year), date::month(static_cast<unsigned>(month)),
                           date::day(static_cast<unsigned>(day))};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59 || offset_hours > 23 ||
      offset_minutes > 59) {
    return std::nullopt;
  }
  std::chrono::nanoseconds fraction_ns{0};
  for (size_t i = 0; i < 9; ++i) {
    fraction_ns = fraction_ns * 10 + std::chrono::nanoseconds(i < fraction.size() ? fraction[i] - '0' : 0);
  }
  auto offset = std::chrono::hours(offset_hours) + std::chrono::minutes(offset_minutes);
  if (sign == "-") offset = -offset;
  // In seconds a four-digit year cannot overflow; the nanosecond clock can.
  auto local = date::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
               std::chrono::seconds(second);
  return checked_time_point((local - offset).time_since_epoch(), fraction_ns);
}

TimePoint now() { return std::chrono::system_clock::now(); }

int64_t epoch_millis(TimePoint t) {
  return std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
}

std::string timestamp_text(TimePoint t) {
  sync_zone();
  auto seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  std::tm tm = local_tm(static_cast<time_t>(seconds));
  long offset = tm.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  long magnitude = offset < 0 ? -offset : offset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, sign,
                     magnitude / 3600, magnitude % 3600 / 60);
}

std::string local_time_text(TimePoint t, const char* format) {
  sync_zone();
  auto seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  std::tm tm = local_tm(static_cast<time_t>(seconds));
  char buffer[128];
  size_t size = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, size);
}

std::string local_date_text(TimePoint t) {
  sync_zone();
  auto seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  std::tm tm = local_tm(static_cast<time_t>(seconds));
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::optional<TimePoint> local_to_instant(sys_seconds local) {
  // Outside the clock's range (give or take a day for the offsets) there is
  // no instant to give, and the probes below must not overflow.
  const auto day = std::chrono::seconds(86400);
  if (local.time_since_epoch() < kFirstSecond + day ||
      local.time_since_epoch() > kLastSecond - day) {
    return std::nullopt;
  }
  sync_zone();
  // A zone changes its offset at most once within a day on either side, so
  // the offsets in force a day before, at and a day after the naive instant
  // hold every offset this wall-clock time can have. A candidate is real when
  // the zone's offset at the candidate instant is the one assumed.
  const time_t naive = static_cast<time_t>(local.time_since_epoch().count());
  std::optional<time_t> latest;
  for (time_t probe : {naive - 86400, naive, naive + 86400}) {
    long offset = local_offset(probe);
    time_t candidate = naive - offset;
    if (local_offset(candidate) == offset && (!latest || candidate > *latest)) latest = candidate;
  }
  if (!latest) return std::nullopt;
  return checked_time_point(std::chrono::seconds(*latest), std::chrono::nanoseconds(0));
}

TimePoint to_time_point(std::filesystem::file_time_type mtime) {
  return std::chrono::time_point_cast<TimePoint::duration>(
      std::chrono::file_clock::to_sys(mtime));
}

}  // namespace penlore
