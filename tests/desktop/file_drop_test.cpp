#include "platform/file_drop.h"

#include <gtest/gtest.h>

#include "lib/json.h"

namespace penlore {
namespace {

TEST(FileDrop, TurnsLocalFileUrlsIntoPathsAndReportsTheRest) {
  DroppedFiles files = dropped_files_from_uris({
      "file:///tmp/notes/a%20b.md",
      "file://localhost/home/u/%E6%96%87%E4%BB%B6.txt",
      "https://example.com/x.md",
      "file://server/share/x.md",
      "file:///tmp/caf%E9.md",
      "file:///tmp/a%2Fb.md",
  });
  EXPECT_EQ(files.paths, (std::vector<std::string>{"/tmp/notes/a b.md", "/home/u/文件.txt"}));
  ASSERT_EQ(files.errors.size(), 4u);
  EXPECT_EQ(files.errors[0], "Not a local file: https://example.com/x.md (not a file URL)");
  EXPECT_EQ(files.errors[1], "Not a local file: file://server/share/x.md (file URL names another host)");
  // The bytes of a Latin-1 name stay unusable as a path: shown, never opened.
  EXPECT_EQ(files.errors[2], "File name is not valid UTF-8: /tmp/caf\xEF\xBF\xBD.md");
  EXPECT_EQ(files.errors[3].rfind("Not a local file: file:///tmp/a%2Fb.md (", 0), 0u);
}

TEST(FileDrop, WritesPathsAndErrors) {
  Json payload = DroppedFiles{{"/a.md"}, {}};
  EXPECT_EQ(json_text(payload), R"({"paths":["/a.md"],"errors":[]})");
}

}  // namespace
}  // namespace penlore
