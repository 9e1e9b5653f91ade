/*
 * Checks how a document gets its activity time: from a front matter field if one gives a usable
 * time, otherwise from the file's modification time. The result pairs a local timestamp text with
 * epoch milliseconds, and both are compared. Expected texts depend on TZ, so each test sets it
 * first.
 */
#include "storage/files/document_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace penlore {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TimePoint document_time_at(int64_t ms) { return TimePoint(milliseconds(ms)); }

// An empty `updated` lets `date` decide, but an unreadable one such as "someday" goes straight to
// the modification time. A time without an offset is read as Berlin time, and a trailing " UTC"
// does not change that: 10:00:00 UTC gives 10:00+02:00. The skipped 02:30 in March gives the
// fallback, the repeated one in October the later instant. Fractions survive only in the
// milliseconds, as in 1705314030123. In 1700 the zone was 53 min 28 s ahead of UTC; the text shows
// +00:53, while the milliseconds count the 28 seconds too.
TEST(DocumentTime, ReadsFrontMatterTimesUnderBerlinTime) {
  setenv("TZ", "Europe/Berlin", 1);
  const TimePoint mtime = document_time_at(1686830400000);
  // The same instant as mtime, 12:00 UTC, written in Berlin summer time.
  const ActivityTime fallback{"2023-06-15T14:00:00+02:00", 1686830400000};
  struct Case {
    const char* text;
    ActivityTime expected;
  } cases[] = {
      {"no front matter", fallback},
      {"---\ntitle: x\n---\nbody", fallback},
      {"---\nupdated: 2024-01-02\n---\n", fallback},
      {"---\nupdated: 2024-01-15T10:20:30.123456Z\n---\n",
       {"2024-01-15T11:20:30+01:00", 1705314030123}},
      {"---\nupdated: 2024-03-31 02:30:00\n---\n", fallback},
      {"---\nupdated: 2024-10-27 02:30:00\n---\n", {"2024-10-27T02:30:00+01:00", 1729992600000}},
      {"---\nupdated: 2024-05-01 UTC\n---\n", {"2024-05-01T00:00:00+02:00", 1714514400000}},
      {"---\nupdated: 2024-05-01 10:00:00 UTC\n---\n",
       {"2024-05-01T10:00:00+02:00", 1714550400000}},
      {"---\nupdated: 2024-05-01 10:00\n---\n", {"2024-05-01T10:00:00+02:00", 1714550400000}},
      {"---\nupdated: 2024-05-01T10:00:00\n---\n", {"2024-05-01T10:00:00+02:00", 1714550400000}},
      {"---\nupdated: 2024-05-01T10:00\n---\n", {"2024-05-01T10:00:00+02:00", 1714550400000}},
      {"---\nupdated: 2024-05-01T10:00+02:00\n---\n", fallback},
      {"---\nupdated: someday\ndate: 2024-05-01T10:00:00Z\n---\n", fallback},
      {"---\nupdated: ''\ndate: 2024-05-01T10:00:00Z\n---\n",
       {"2024-05-01T12:00:00+02:00", 1714557600000}},
      {"---\nupdated: '\"2024-05-01T10:00:00+02:00\"'\n---\n",
       {"2024-05-01T10:00:00+02:00", 1714550400000}},
      {"---\ncreated: \"2024-05-01 10:00:00+00:00\"\n---\n",
       {"2024-05-01T12:00:00+02:00", 1714557600000}},
      {"---\ndate: 2024-05-01t17:30:00-05:30\n---\n", {"2024-05-02T01:00:00+02:00", 1714604400000}},
      {"---\r\nupdated: 2024-05-01T10:00:00z\r\n---\r\nbody",
       {"2024-05-01T12:00:00+02:00", 1714557600000}},
      {"---\nupdated: 2024-02-30T10:00:00Z\n---\n", fallback},
      // Times the clock cannot hold, and texts whose seconds field has no
      // digit, are no times.
      {"---\nupdated: 9999-12-31T23:59:59Z\n---\n", fallback},
      {"---\nupdated: 9999-12-31 10:00:00\n---\n", fallback},
      {"---\nupdated: 1000-01-01T10:00\n---\n", fallback},
      {"---\nupdated: 2262-04-12 10:00\n---\n", fallback},
      {"---\nupdated: 2024-05-01 10:00:\n---\n", fallback},
      {"---\nupdated: 2024-05-01 10:00:x\n---\n", fallback},
      {"---\nupdated: 2024-05-01T10:00:.\n---\n", fallback},
      {"---\nupdated: 1700-05-01 10:00:00\n---\n", {"1700-05-01T10:00:00+00:53", -8509935208000}},
  };
  for (const auto& c : cases) {
    ActivityTime got = document_time(c.text, mtime);
    EXPECT_EQ(got.activity_at, c.expected.activity_at) << c.text;
    EXPECT_EQ(got.activity_ts, c.expected.activity_ts) << c.text;
  }
}

// Only the number is raised to zero; the text keeps the real 1960 date. Front matter times are not
// raised, as the negative value of the 1700 case above shows.
TEST(DocumentTime, ModificationTimeBeforeEpochGivesZeroMillis) {
  setenv("TZ", "Europe/Berlin", 1);
  ActivityTime got = document_time("", document_time_at(-315619200000));
  EXPECT_EQ(got.activity_at, "1960-01-01T01:00:00+01:00");
  EXPECT_EQ(got.activity_ts, 0);
}

// File times from std::filesystem use file_clock, whose epoch may differ from the system clock's,
// so document_time has to convert them before formatting.
TEST(DocumentTime, AcceptsFileClockModificationTime) {
  setenv("TZ", "UTC", 1);
  auto mtime = std::chrono::file_clock::from_sys(document_time_at(1714557600000));
  EXPECT_EQ(document_time("", mtime).activity_at, "2024-05-01T10:00:00+00:00");
}

}  // namespace
}  // namespace penlore
