#include "commands/clips/clip_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "expect_error.h"
#include "git_fixtures.h"
#include "lib/clock.h"
#include "lib/thread_guard.h"
#include "secret_forms.h"
#include "secrets/redact.h"
#include "storage/files/files.h"
#include "temp_home.h"
#include "utils/png_image.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::expect_error;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// 2024-03-05T09:07:02Z
const TimePoint kClipMorning = TimePoint(sys_seconds(seconds(1709629622)));

void set_clip_mtime(const fs::path& path, std::int64_t seconds_since_epoch) {
  struct timespec times[2] = {{seconds_since_epoch, 0}, {seconds_since_epoch, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class ClipStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    fs::create_directories(dir);
  }
  void TearDown() override { EXPECT_TRUE(wait_for_background_work(60s)); }

  fs::path day() const { return dir / "clips/2024-03-05"; }
  // An older text clip with `body`, modified at `mtime`.
  fs::path old_clip(const std::string& name, const std::string& body, std::int64_t mtime) {
    const fs::path path = dir / "clips/2024-01-01" / name;
    write_file(path, "---\ndate: x\nsource: clipboard\nchars: 1\n---\n\n" + body + "\n");
    set_clip_mtime(path, mtime);
    return path;
  }

  TempHome home;
  fs::path dir = home.data_dir();
  FixedClock clock{kClipMorning};
};

TEST(ClipNamesTest, TitlesAndSlugs) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"", "clip", "clip"},
      {"   \nsecond", "", ""},
      {"hello world\r\nmore", "hello world", "hello_world"},
      {"no line end\r", "no line end", "no_line_end"},
      {"  a b.c-d  ", "a b.c-d", "a_b_c-d"},
      {"0123456789012345678901234567 9xyz", "0123456789012345678901234567 9",
       "0123456789012345678901234567_9"},
      {"\u4e2d\u6587 \u00e9t\u00e9 \u0661\u0662!", "\u4e2d\u6587 \u00e9t\u00e9 \u0661\u0662!",
       "\u4e2d\u6587_\u00e9t\u00e9_\u0661\u0662_"},
  };
  for (const auto& [text, title, slug] : cases) {
    EXPECT_EQ(clip_title(text), title) << text;
    EXPECT_EQ(clip_slug(clip_title(text)), slug) << text;
  }
}

// A clip's title names its file and its commit, which a sync carries to the
// remote: no secret of the first line may show in it, not even cut short.
TEST(ClipNamesTest, TitlesCarryNoSecret) {
  for (const auto& form : testing::secret_forms()) {
    if (!form.secret) continue;
    const std::string title = clip_title(form.text);
    EXPECT_FALSE(contains_secret(title)) << title;
    EXPECT_EQ(title.find("PgPassw0rd42"), std::string::npos) << title;
    EXPECT_EQ(title.find("BEGIN"), std::string::npos) << title;
    EXPECT_EQ(title.find("AIza"), std::string::npos) << title;
  }
  EXPECT_EQ(clip_title("-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n"), "***PRIVATE_KEY***");
  EXPECT_EQ(clip_title("postgres://admin:PgPassw0rd42@db.internal:5432/app"),
            "postgres://***:***@db.internal");
}

TEST(ClipNamesTest, BodiesAfterTheFrontMatter) {
  EXPECT_EQ(clip_body("---\ndate: x\n---\n\nline one\r\nline two\n"), "\nline one\nline two\n");
  for (const char* whole : {"no front matter", "---", "---\nnot closed\n", "--- \nx\n---\n"}) {
    EXPECT_EQ(clip_body(whole), whole);
  }
}

TEST(ClipDigestTest, ImagesThatDifferOnlyInTheMiddleDiffer) {
  std::string a(3840 * 2160 * 4, '\x20');
  std::string b = a;
  b[b.size() / 2] = '\x21';
  EXPECT_NE(image_digest_hex(3840, 2160, a), image_digest_hex(3840, 2160, b));
  EXPECT_NE(image_digest_hex(2160, 3840, a), image_digest_hex(3840, 2160, a));
  EXPECT_EQ(image_digest_hex(3840, 2160, a).size(), 64u);
}

TEST_F(ClipStoreTest, TextClipFileByteForByte) {
  auto saved = save_clipboard_now(dir, "  hello world text  ");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->path, "clips/2024-03-05/09-07-02-hello_world_text.md");
  EXPECT_EQ(saved->preview, "  hello world text  ");
  EXPECT_EQ(saved->timestamp, "09:07:02");
  EXPECT_EQ(read_file(dir / saved->path),
            "---\ndate: 2024-03-05T09:07:02+00:00\nsource: clipboard\nchars: 20\n---\n\n  hello "
            "world text  \n");

  auto empty = save_clipboard_now(dir, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->path, "clips/2024-03-05/09-07-02-clip.md");
  EXPECT_EQ(empty->preview, "");
  EXPECT_NE(read_file(dir / empty->path).find("chars: 0\n"), std::string::npos);

  auto wide = save_clipboard_now(dir, "\u4e2d\u6587\u4e2d\u6587");
  ASSERT_TRUE(wide);
  EXPECT_NE(read_file(dir / wide->path).find("chars: 12\n"), std::string::npos);
  EXPECT_EQ(wide->preview, "\u4e2d\u6587\u4e2d\u6587");
  EXPECT_EQ(save_clipboard_now(dir, std::string(100, 'x') + "\u00e9")->preview,
            std::string(80, 'x'));
}

TEST_F(ClipStoreTest, TheCommitOfASecretClipCarriesTheMaskedTitle) {
  testing::write_git_identity(home.path());
  ASSERT_EQ(testing::run_shell("git init -q -b main " + testing::sh_quote(dir.string())), 0);
  auto saved = save_clipboard_now(dir, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->path, "clips/2024-03-05/09-07-02-___PRIVATE_KEY___.md");
  ASSERT_TRUE(wait_for_background_work(60s));
  EXPECT_EQ(testing::shell_output("git -C " + testing::sh_quote(dir.string()) + " log -1 --format=%s"),
            "clip: ***PRIVATE_KEY***");
}

TEST_F(ClipStoreTest, ScreenshotPairByteForByte) {
  const std::string rgba = "\x01\x02\x03\xff\x04\x05\x06\x80";
  auto saved = save_clipboard_image(dir, 2, 1, rgba);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->path, "clips/2024-03-05/09-07-02-screenshot.md");
  EXPECT_EQ(saved->preview, "Screenshot 2x1");
  EXPECT_EQ(
      read_file(dir / saved->path),
      "---\ndate: 2024-03-05T09:07:02+00:00\nsource: clipboard-image\nwidth: 2\nheight: 1\n---\n\n"
      "![screenshot](09-07-02-screenshot.png)\n");
  PngSize size;
  auto pixels = decode_png_rgba(read_file(day() / "09-07-02-screenshot.png"), 100, size);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(std::string(pixels->begin(), pixels->end()), rgba);
}

TEST_F(ClipStoreTest, SameSecondSavesNeverReplaceAFile) {
  ASSERT_TRUE(save_clipboard_now(dir, "same title line\nfirst body"));
  auto second = save_clipboard_now(dir, "same title line\nsecond body");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path, "clips/2024-03-05/09-07-02-same_title_line-1.md");
  EXPECT_NE(read_file(day() / "09-07-02-same_title_line.md").find("first body"), std::string::npos);

  // A pair takes the first suffix free for both of its files.
  write_file(day() / "09-07-02-screenshot.md", "user's own");
  write_file(day() / "09-07-02-screenshot-1.png", "user's own");
  auto shot = save_clipboard_image(dir, 1, 1, std::string(4, '\0'));
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot->path, "clips/2024-03-05/09-07-02-screenshot-2.md");
  EXPECT_NE(read_file(dir / shot->path).find("](09-07-02-screenshot-2.png)"), std::string::npos);
  EXPECT_EQ(read_file(day() / "09-07-02-screenshot.md"), "user's own");
  EXPECT_FALSE(fs::exists(day() / "09-07-02-screenshot.png"));
  EXPECT_FALSE(fs::exists(day() / "09-07-02-screenshot-1.md"));
}

TEST_F(ClipStoreTest, TheNewestDuplicateGoesOnlyAfterTheNewClipIsWritten) {
  const fs::path older = old_clip("a.md", "same text", 1000);
  const fs::path newer = old_clip("b.md", "  same text\n", 2000);
  // The new clip cannot be written: its date folder is taken by a file.
  write_file(day(), "not a folder");
  EXPECT_FALSE(save_clipboard_now(dir, "same text"));
  EXPECT_TRUE(fs::exists(newer));
  fs::remove(day());

  auto saved = save_clipboard_now(dir, "same text");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(fs::exists(dir / saved->path));
  EXPECT_FALSE(fs::exists(newer));
  EXPECT_TRUE(fs::exists(older));
}

TEST_F(ClipStoreTest, DuplicatesAreLookedForAmongThe100NewestTextClipsOnly) {
  const fs::path deep = old_clip("deep.md", "deep text", 100);
  for (int i = 0; i < 100; ++i)
    old_clip("c" + std::to_string(i) + ".md", "other " + std::to_string(i), 1000 + i);
  const fs::path shot = old_clip("x-screenshot-note.md", "screenshot text", 5000);
  const fs::path crlf = old_clip("crlf.md", "one\r\ntwo", 5000);
  ASSERT_TRUE(save_clipboard_now(dir, "deep text"));
  ASSERT_TRUE(save_clipboard_now(dir, "screenshot text"));
  ASSERT_TRUE(save_clipboard_now(dir, "one\r\ntwo"));
  EXPECT_TRUE(fs::exists(deep));
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_TRUE(fs::exists(crlf));
  ASSERT_TRUE(save_clipboard_now(dir, "other 99"));
  EXPECT_FALSE(fs::exists(dir / "clips/2024-01-01/c99.md"));
}

TEST_F(ClipStoreTest, TheScanReadsTheNewestDateFoldersUntilItHasEnough) {
  const fs::path clips = dir / "clips";
  write_file(clips / "2024-01-01/old.md", "x");
  for (int i = 0; i < 3; ++i) write_file(clips / "2024-02-01" / (std::to_string(i) + ".md"), "x");
  write_file(clips / "2024-02-02/new.md", "x");
  write_file(clips / "2024-02-02/new-screenshot.md", "x");
  write_file(clips / "misc/kept.md", "x");
  write_file(clips / "top.md", "x");
  // Two files lie outside the date folders and are always read.
  const std::pair<size_t, size_t> cases[] = {{1, 2}, {3, 3}, {4, 6}, {6, 6}, {7, 7}, {100, 7}};
  for (const auto& [wanted, found] : cases) {
    auto files = collect_clip_text_files(clips, wanted);
    EXPECT_EQ(files.size(), found) << wanted;
    const bool old_read = std::any_of(files.begin(), files.end(), [](const ClipFile& f) {
      return f.path.filename() == "old.md";
    });
    EXPECT_EQ(old_read, found == 7) << wanted;
  }
}

TEST_F(ClipStoreTest, ScreenshotRefusals) {
  expect_error(save_clipboard_image(dir, 5001, 5000, ""),
               "Image too large (5001x5000), max 25000000 pixels");
  expect_error(save_clipboard_image(dir, 2, 2, "abc"),
               "Bad RGBA size: got 3 bytes, need 16 for 2x2");
  fs::remove_all(dir);
  expect_error(save_clipboard_image(dir, 1, 1, std::string(4, '\0')), "Penlore not initialized");
}

TEST_F(ClipStoreTest, AClipsFolderLinkedOutsideTakesNoWrite) {
  const fs::path outside = home.path() / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dir / "clips");
  EXPECT_FALSE(save_clipboard_now(dir, "some text that is long enough"));
  EXPECT_FALSE(save_clipboard_image(dir, 1, 1, std::string(4, '\0')));
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ClipStoreTest, CountingCountsEveryMarkdownFile) {
  EXPECT_EQ(count_clip_files(dir), 0u);
  ASSERT_TRUE(save_clipboard_now(dir, "a text"));
  ASSERT_TRUE(save_clipboard_image(dir, 1, 1, std::string(4, '\0')));
  write_file(dir / "clips/x/readme.MD", "");
  EXPECT_EQ(count_clip_files(dir), 2u);
}

}  // namespace
}  // namespace penlore
