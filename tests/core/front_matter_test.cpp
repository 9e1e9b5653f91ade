#include "storage/files/front_matter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace penlore {
namespace {

using Optional = std::optional<std::string>;

// 2024-05-01T10:00:00Z, shown in UTC.
class FrontMatterTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZ", "UTC", 1); }
  const TimePoint now_ = TimePoint(std::chrono::seconds(1714557600));
  static constexpr const char* kStamp = "2024-05-01T10:00:00+00:00";
};

TEST_F(FrontMatterTest, StrictFormRecognition) {
  struct Case {
    const char* text;
    std::optional<const char*> block;
  } cases[] = {
      {"---\na: 1\n---\nbody", "a: 1"},
      {"---\r\na: 1\r\n---\r\nbody", "a: 1"},
      {"---\n\n---\nbody", ""},
      {"---\n  a: 1  \n\n---", "a: 1"},
      {"---\n---\nbody", std::nullopt},
      {"--- \na: 1\n---", std::nullopt},
      {"\xEF\xBB\xBF---\na: 1\n---", std::nullopt},
      {" ---\na: 1\n---", std::nullopt},
      {"---\na: 1\n", std::nullopt},
      {"---\na: 1\n----more", "a: 1"},
  };
  for (const auto& c : cases) {
    Optional block = front_matter_block(c.text);
    EXPECT_EQ(block, c.block ? Optional(*c.block) : std::nullopt) << c.text;
  }
}

TEST_F(FrontMatterTest, TimeAndCreatedValues) {
  struct Case {
    const char* text;
    Optional time;
    Optional created;
  } cases[] = {
      {"---\nupdated: u\ndate: d\ncreated: c\n---", "u", "d"},
      {"---\ncreated: c\nupdated: u\n---", "u", "c"},
      {"---\nupdated: ''\ndate: 2024-01-01\n---", "2024-01-01", "2024-01-01"},
      {"---\nupdated:\n  updated: \" spaced \" \n---", "spaced", "spaced"},
      {"---\r\nupdated: \"x\"\r\n---\r\n", "x", "x"},
      {"---\nupdated: \"x'\n---", "\"x'", "\"x'"},
      {"---\nupdated: '\"x\"'\n---", "\"x\"", "\"x\""},
      {"---\nupdated: a---b\n---", "a---b", "a---b"},
      {"---\nUpdated: x\n---", std::nullopt, std::nullopt},
      {"---\n---\nupdated: x", std::nullopt, std::nullopt},
      {"no front matter", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(front_matter_time_value(c.text), c.time) << c.text;
    EXPECT_EQ(front_matter_created_value(c.text), c.created) << c.text;
  }
}

TEST_F(FrontMatterTest, LenientValueAndStrip) {
  struct Case {
    const char* text;
    const char* key;
    Optional value;
  } cases[] = {
      {"---\ntitle: Hello\n---\n", "title", "Hello"},
      {"---\ntitle: a---b\ntags: x\n---", "title", "a"},
      {"---\ntitle: a---b\ntags: x\n---", "tags", std::nullopt},
      {"---title: on the opening line\n---", "title", "on the opening line"},
      {"---\ntitle: \"'x'\"\n---", "title", "x"},
      {"---\ntitle: '\"x\"'\n---", "title", "\"x\""},
      {"---\r\ntitle: T\r\n---\r\n", "title", "T"},
      {"---\ntitles: no\ntitle:\ntitle: yes\n---", "title", "yes"},
      {"no front matter\ntitle: x", "title", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(front_matter_value(c.text, c.key), c.value) << c.text;
  }

  struct StripCase {
    const char* text;
    const char* expected;
  } strips[] = {
      {"---\ntitle: x\n---\n\n  body", "body"},
      {"---\ntitle: a---b\n---\nbody", "b\n---\nbody"},
      {"---\nunclosed", "---\nunclosed"},
      {"plain", "plain"},
  };
  for (const auto& c : strips) EXPECT_EQ(strip_front_matter(c.text), c.expected) << c.text;
}

TEST_F(FrontMatterTest, TouchUpdated) {
  const std::string stamp = kStamp;
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"---\ntitle: a\n  updated: old\n---\nbody", "---\ntitle: a\n  updated: " + stamp + "\n---\nbody"},
      {"---\nupdated: 1\ntitle: a\nupdated: 2\n---\n",
       "---\nupdated: " + stamp + "\ntitle: a\nupdated: " + stamp + "\n---\n"},
      {"---\ntitle: a\n\n---\nbody", "---\ntitle: a\nupdated: " + stamp + "\n---\nbody"},
      {"---\n\n---\nx", "---\nupdated: " + stamp + "\n---\nx"},
      {"---\r\ntitle: a\r\nupdated: old\r\n---\r\nbody\r\n",
       "---\ntitle: a\nupdated: " + stamp + "\n---\r\nbody\r\n"},
      {"---\r\nupdated: old\r\ntitle: a\r\n---  trailing\r\n",
       "---\nupdated: " + stamp + "\ntitle: a\r\n---  trailing\r\n"},
      {"---\n---\nbody", "---\n---\nbody"},
      {"no front matter", "no front matter"},
  };
  for (const auto& c : cases) EXPECT_EQ(touch_updated(c.text, now_), c.expected) << c.text;
}

TEST_F(FrontMatterTest, FillTodayTimestamp) {
  const std::string stamp = kStamp;
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"---\ndate: 2024-05-01\n---\nx", "---\ndate: " + stamp + "\n---\nx"},
      {"---\ndate: 2024-04-30\n---\nx", "---\ndate: 2024-04-30\n---\nx"},
      {"---\nupdated:\ndate: 2024-05-01\n---\n", "---\nupdated:\ndate: 2024-05-01\n---\n"},
      {"---\ndate: \"2024-05-01\"\n---\n", "---\ndate: " + stamp + "\n---\n"},
      {"---\n  created: '2024-05-01'\n---\n", "---\n  created: " + stamp + "\n---\n"},
      {"---\r\nupdated: 2024-05-01\r\ntitle: t\r\n---\r\nbody",
       "---\nupdated: " + stamp + "\ntitle: t\r\n---\r\nbody"},
      {"---\nupdated: 2024-05-01T08:00:00+00:00\n---\n", "---\nupdated: 2024-05-01T08:00:00+00:00\n---\n"},
      {"---\ntitle: t\n---\n", "---\ntitle: t\n---\n"},
      {"date: 2024-05-01", "date: 2024-05-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_today_timestamp(c.text, now_), c.expected) << c.text;
}

TEST_F(FrontMatterTest, FillTodayUsesTheLocalDate) {
  setenv("TZ", "Asia/Shanghai", 1);  // 18:00 local, still 2024-05-01
  EXPECT_EQ(fill_today_timestamp("---\ndate: 2024-05-01\n---\n", now_),
            "---\ndate: 2024-05-01T18:00:00+08:00\n---\n");
  setenv("TZ", "Pacific/Kiritimati", 1);  // +14:00: already 2024-05-02
  EXPECT_EQ(fill_today_timestamp("---\ndate: 2024-05-01\n---\n", now_),
            "---\ndate: 2024-05-01\n---\n");
}

}  // namespace
}  // namespace penlore
