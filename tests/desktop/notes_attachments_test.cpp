/*
 * Feeds Base64 pastes to store_pasted_attachment with one fixed time and compares the returned
 * path, Markdown link and message with the bytes found on disk. The fixture sets the time zone and
 * lays out a temporary data directory before a test body runs, since the expected paths contain
 * the date and time. One table covers folder, name and extension, and the other tests cover a name
 * clash within one second and pastes that must be refused.
 */
#include "commands/notes/notes_attachments.h"

#include <gtest/gtest.h>

#include "storage/files/files.h"
#include "expect_error.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::expect_error;

// 2024-03-05 14:07:09 in UTC.
const TimePoint kAt = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours(14) +
                      std::chrono::minutes(7) + std::chrono::seconds(9);
constexpr const char* kPng = "iVBORw0KGgo=";  // the PNG signature
// The eight bytes that kPng decodes to. None of them is zero, so building the string from a
// literal without a length loses nothing.
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";

class AttachmentsTest : public ::testing::Test {
 protected:
  // With the zone set to UTC, a path built from local time shows kAt as 14-07-09 on 2024-03-05 on
  // any machine. A failed ASSERT here makes the framework skip the test body.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    ASSERT_TRUE(create_layout(root));
  }
  TempHome home;
  // Must stay below home: members are initialised in declaration order, and this one calls
  // home.data_dir().
  const fs::path root = home.data_dir();
};

TEST_F(AttachmentsTest, DestinationsAndLinksByMimeTypeAndName) {
  struct Case {
    const char* mime;
    std::optional<std::string> name;
    const char* path;
    const char* markdown;
  };
  // In the first case the space and the opening bracket become underscores, the closing bracket
  // leaves nothing at the end, and the extension keeps its capitals. MIME types are matched by
  // case, so IMAGE/PNG lands in imports/other as a plain file. An image type without a known
  // extension, such as image/heic, still goes to clips but ends in .bin. A name made up of dropped
  // characters, such as +++.png, leaves an empty stem.
  const Case cases[] = {
      {"image/png", "Screen Shot (2).PNG", "clips/2024-03-05/14-07-09-Screen_Shot__2.PNG",
       "![Screen_Shot__2](/clips/2024-03-05/14-07-09-Screen_Shot__2.PNG)"},
      {"application/pdf", std::nullopt, "imports/docs/20240305-14-07-09-pasted-file.pdf",
       "[pasted-file](/imports/docs/20240305-14-07-09-pasted-file.pdf)"},
      {"image/heic", std::nullopt, "clips/2024-03-05/14-07-09-pasted-image.bin",
       "![pasted-image](/clips/2024-03-05/14-07-09-pasted-image.bin)"},
      {"IMAGE/PNG", std::nullopt, "imports/other/20240305-14-07-09-pasted-file.bin",
       "[pasted-file](/imports/other/20240305-14-07-09-pasted-file.bin)"},
      {"text/plain", ".env", "imports/other/20240305-14-07-09-.env.txt",
       "[.env](/imports/other/20240305-14-07-09-.env.txt)"},
      {"image/png", "+++.png", "clips/2024-03-05/14-07-09-.png",
       "![](/clips/2024-03-05/14-07-09-.png)"},
      {"image/gif", "photo.", "clips/2024-03-05/14-07-09-photo.gif",
       "![photo](/clips/2024-03-05/14-07-09-photo.gif)"},
      {"image/jpeg", std::nullopt, "clips/2024-03-05/14-07-09-pasted-image.jpg",
       "![pasted-image](/clips/2024-03-05/14-07-09-pasted-image.jpg)"},
      {"image/webp", "dir\\设计 图.webp", "clips/2024-03-05/14-07-09-设计_图.webp",
       "![设计_图](/clips/2024-03-05/14-07-09-设计_图.webp)"},
      {"text/markdown", std::nullopt, "imports/other/20240305-14-07-09-pasted-file.md",
       "[pasted-file](/imports/other/20240305-14-07-09-pasted-file.md)"},
      // An extension of the name is kept only when it is 1 to 10 ASCII
      // letters and digits; the MIME type's ("bin" when unknown) otherwise.
      {"application/zip", "a.p )ng", "imports/other/20240305-14-07-09-a.bin",
       "[a](/imports/other/20240305-14-07-09-a.bin)"},
      {"application/zip", "a.tar7z", "imports/other/20240305-14-07-09-a.tar7z",
       "[a](/imports/other/20240305-14-07-09-a.tar7z)"},
      {"application/zip", "e.abcdefghijk", "imports/other/20240305-14-07-09-e.bin",
       "[e](/imports/other/20240305-14-07-09-e.bin)"},
      {"image/png", "b.png\n", "clips/2024-03-05/14-07-09-b.png",
       "![b](/clips/2024-03-05/14-07-09-b.png)"},
      {"image/jpeg", "c.jp\xC3\xA9g", "clips/2024-03-05/14-07-09-c.jpg",
       "![c](/clips/2024-03-05/14-07-09-c.jpg)"},
      {"text/plain", "d.md)](javascript:x", "imports/other/20240305-14-07-09-d.txt",
       "[d](/imports/other/20240305-14-07-09-d.txt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The same PNG bytes go in under each type, so the MIME type decides the folder and the
    // fallback extension without being compared with the content.
    auto saved = store_pasted_attachment(root, kPng, c.mime, c.name, kAt);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->path, c.path);
    EXPECT_EQ(saved->markdown, c.markdown);
    EXPECT_EQ(saved->message, "Attachment saved");
    // The returned path is relative, so it can be joined to root. The leading slash belongs to the
    // Markdown link alone; joining that form would replace root.
    EXPECT_EQ(read_file(root / c.path), kPngBytes);
  }
}

TEST_F(AttachmentsTest, TwoPastesInOneSecondKeepBothFiles) {
  auto first = store_pasted_attachment(root, kPng, "image/png", std::nullopt, kAt);
  // Different bytes under the same second and name: had the second paste overwritten the first,
  // the read of first->path below would give "foo". The counter goes into the file name, while the
  // link text stays without it.
  auto second = store_pasted_attachment(root, "Zm9v", "image/png", std::nullopt, kAt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->path, "clips/2024-03-05/14-07-09-pasted-image.png");
  EXPECT_EQ(second->path, "clips/2024-03-05/14-07-09-pasted-image-1.png");
  EXPECT_EQ(second->markdown, "![pasted-image](/clips/2024-03-05/14-07-09-pasted-image-1.png)");
  EXPECT_EQ(read_file(root / first->path), kPngBytes);
  EXPECT_EQ(read_file(root / second->path), "foo");
}

TEST_F(AttachmentsTest, FailuresLeaveNoFile) {
  // Symbol 58 is the colon at index 4 of "data:", so a whole data URL is refused at its prefix.
  // Symbol 10 is the line break after eight valid characters. The last input has 11 characters,
  // one short of a full group of four.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Attachment is empty"},
      {"data:image/png;base64,iVBORw0KGgo=", "Invalid symbol 58, offset 4."},
      {"iVBORw0K\nGgo=", "Invalid symbol 10, offset 8."},
      {"iVBORw0KGgo", "Invalid padding"},
  };
  for (const auto& [data, error] : cases) {
    auto saved = store_pasted_attachment(root, data, "image/png", std::nullopt, kAt);
    SCOPED_TRACE(data);
    expect_error(saved, error);
  }
  EXPECT_FALSE(fs::exists(root / "clips"));
  // The 304-byte name is over the 255 bytes that common Linux file systems allow, so the error is
  // the system's own text.
  auto long_name =
      store_pasted_attachment(root, kPng, "image/png", std::string(300, 'n') + ".png", kAt);
  expect_error(long_name, "File name too long");
  // A NUL in the extension takes the MIME type's instead; none reaches a path.
  auto nul = store_pasted_attachment(root, kPng, "text/plain", std::string("a.t\0xt", 6), kAt);
  // The length of 6 given above keeps the bytes after the NUL. Without it the name would end as
  // "a.t", whose extension is acceptable, and the case would test nothing.
  ASSERT_TRUE(nul) << nul.error();
  EXPECT_EQ(nul->path, "imports/other/20240305-14-07-09-a.txt");
}

}  // namespace
}  // namespace penlore
