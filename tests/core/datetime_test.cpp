#include "utils/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace penlore {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TimePoint at_millis(int64_t ms) { return TimePoint(milliseconds(ms)); }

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
  EXPECT_EQ(local_date_text(at_millis(1714550400000)), "2024-05-01");
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(local_date_text(at_millis(1714577400000)), "2024-05-02");
}

TEST(LocalToInstant, SkippedHourHasNoInstantRepeatedHourTakesTheLater) {
  setenv("TZ", "Europe/Berlin", 1);
  using std::chrono::sys_days;
  auto local = [](int y, unsigned m, unsigned d, int h, int min) {
    return std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year(y) /
                                                          std::chrono::month(m) /
                                                          std::chrono::day(d)) +
                                    std::chrono::hours(h) + std::chrono::minutes(min));
  };
  EXPECT_FALSE(local_to_instant(local(2024, 3, 31, 2, 30)).has_value());
  EXPECT_EQ(epoch_millis(*local_to_instant(local(2024, 10, 27, 2, 30))), 1729992600000);
  EXPECT_EQ(epoch_millis(*local_to_instant(local(2024, 5, 1, 12, 0))), 1714557600000);
}

}  // namespace
}  // namespace penlore
