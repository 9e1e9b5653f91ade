/*
 * Checks the conversions between instants and text or wall-clock time against fixed values. The
 * zone comes from the process-wide TZ variable, which stays set when a test ends, so a test that
 * depends on local time sets it before converting. The RFC 3339 cases set none, because their
 * texts carry their own offset.
 */
#include "utils/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace penlore {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TimePoint at_millis(int64_t ms) { return TimePoint(milliseconds(ms)); }

// The first case ends in 999 ms and still expects second 00, so the fraction is dropped and not
// rounded. The negative value is an instant before 1970.
TEST(TimestampText, WritesLocalTimeWholeSecondsAndNumericOffset) {
  struct Case {
    const char* tz;
    int64_t ms;
    const char* expected;
  } cases[] = {
      {"UTC", 1714557600999, "2024-05-01T10:00:00+00:00"},
      {"Europe/Berlin", 1714557600000, "2024-05-01T12:00:00+02:00"},
      {"Europe/Berlin", 1705314030000, "2024-01-15T11:20:30+01:00"},
      {"Asia/Shanghai", 1714557600000, "2024-05-01T18:00:00+08:00"},
      {"America/St_Johns", 1705314030000, "2024-01-15T06:50:30-03:30"},
      {"Europe/Berlin", -315619200000, "1960-01-01T01:00:00+01:00"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(timestamp_text(at_millis(c.ms)), c.expected) << c.tz;
  }
}

TEST(LocalDateText, FollowsTheLocalZone) {
  setenv("TZ", "Asia/Shanghai", 1);
  EXPECT_EQ(local_date_text(at_millis(1714577400000)), "2024-05-01");  // 23:30 local
  setenv("TZ", "America/New_York", 1);
  // 08:00 UTC is 04:00 in New York, so the date is still 1 May.
  EXPECT_EQ(local_date_text(at_millis(1714550400000)), "2024-05-01");
  setenv("TZ", "Asia/Tokyo", 1);
  // The instant of the Shanghai case, 15:30 UTC, is 00:30 on the next day in Tokyo.
  EXPECT_EQ(local_date_text(at_millis(1714577400000)), "2024-05-02");
}

TEST(LocalToInstant, SkippedHourHasNoInstantRepeatedHourTakesTheLater) {
  setenv("TZ", "Europe/Berlin", 1);
  using std::chrono::sys_days;
  // Packs wall-clock fields into a sys_seconds as if they were UTC; local_to_instant then applies
  // the zone.
  auto local = [](int y, unsigned m, unsigned d, int h, int min) {
    return std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year(y) /
                                                          std::chrono::month(m) /
                                                          std::chrono::day(d)) +
                                    std::chrono::hours(h) + std::chrono::minutes(min));
  };
  EXPECT_FALSE(local_to_instant(local(2024, 3, 31, 2, 30)).has_value());
  // 02:30 occurs twice that night, at 00:30 UTC (+02:00) and at 01:30 UTC (+01:00); the expected
  // value is the second.
  EXPECT_EQ(epoch_millis(*local_to_instant(local(2024, 10, 27, 2, 30))), 1729992600000);
  EXPECT_EQ(epoch_millis(*local_to_instant(local(2024, 5, 1, 12, 0))), 1714557600000);
}

TEST(ParseRfc3339, RefusesInstantsTheClockCannotHold) {
  // The nanosecond clock spans 1677-09-21T00:12:43.145224192Z to
  // 2262-04-11T23:47:16.854775807Z.
  struct Case {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"9999-12-31T23:59:59Z", std::nullopt},         {"0000-01-01T00:00:00Z", std::nullopt},
      {"1000-06-01T12:00:00+05:00", std::nullopt},    {"2262-04-11T23:47:17Z", std::nullopt},
      {"2262-04-11T23:47:15.999999999Z", 9223372035}, {"2262-04-12T01:00:00+02:00", 9223369200},
      {"1677-09-21T00:12:44Z", -9223372036},          {"1677-09-21T00:12:43Z", std::nullopt},
      {"1678-01-01T00:00:00Z", -9214560000},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    // Has to stop the test on a mismatch, since *c.seconds below is valid only if both sides hold
    // a value.
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(std::chrono::floor<seconds>(*parsed).time_since_epoch().count(), *c.seconds)
          << c.text;
    }
  }
}

TEST(LocalToInstant, NothingOutsideTheClocksRange) {
  setenv("TZ", "Europe/Berlin", 1);
  using std::chrono::sys_days;
  // 1 June 1677 is still before the clock's first instant in September of that year, and 2263 is
  // past its last.
  for (int year : {1000, 1677, 2263, 9999}) {
    auto local = std::chrono::sys_seconds(
        sys_days(std::chrono::year(year) / std::chrono::month(6) / std::chrono::day(1)));
    EXPECT_FALSE(local_to_instant(local).has_value()) << year;
  }
  // At the extremes of sys_seconds even applying the zone offset could overflow, yet the answer
  // must be an empty result.
  EXPECT_FALSE(local_to_instant(std::chrono::sys_seconds::max()).has_value());
  EXPECT_FALSE(local_to_instant(std::chrono::sys_seconds::min()).has_value());
}

}  // namespace
}  // namespace penlore
