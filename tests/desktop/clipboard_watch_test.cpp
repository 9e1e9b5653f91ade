#include "commands/clipboard_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "commands/clip_store.h"
#include "lib/json.h"
#include "lib/thread_guard.h"
#include "platform/desktop_services.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;
using testing::write_file;

// A clipboard whose contents the test sets; counts the watcher's text reads
// (one per poll, plus one at the start of each loop).
class FakeClipboard : public Clipboard {
 public:
  void set_text(std::string text, bool secret = false) {
    std::lock_guard lock(mutex_);
    text_ = ClipboardText{std::move(text), secret};
    ++owner_;
  }
  void set_image(ClipboardImage image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
    ++owner_;
  }
  int text_reads() const { return text_reads_.load(); }
  int image_reads() const { return image_reads_.load(); }

  Result<std::optional<std::string>> read_text() override { return std::optional<std::string>(); }
  Status write_text(const std::string&) override { return ok_status(); }
  Result<std::optional<ClipboardImage>> read_image() override {
    return std::optional<ClipboardImage>();
  }
  std::optional<ClipboardText> watch_text(std::chrono::milliseconds) override {
    ++text_reads_;
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::optional<std::uint64_t> owner_changes() override {
    std::lock_guard lock(mutex_);
    return owner_;
  }
  std::optional<ClipboardImage> watch_image(std::chrono::milliseconds, std::uint64_t) override {
    ++image_reads_;
    std::lock_guard lock(mutex_);
    return image_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<ClipboardText> text_;
  std::optional<ClipboardImage> image_;
  std::uint64_t owner_ = 0;
  std::atomic<int> text_reads_{0};
  std::atomic<int> image_reads_{0};
};

class ClipboardWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home.data_dir());
    DesktopServices services;
    services.clipboard = &clipboard;
    set_desktop_services(services);
  }
  void TearDown() override {
    (void)stop_clipboard_watch(nullptr);
    // The loop ends at its next check; let it go before the folder does.
    std::this_thread::sleep_for(2 * kClipboardPollPeriod);
    EXPECT_TRUE(wait_for_background_work(60s));
    set_desktop_services(DesktopServices{});
  }
  // The clips saved so far, by their `clipboard-saved` events.
  std::vector<std::string> saved_paths() const {
    std::vector<std::string> paths;
    for (const auto& event : app->events_named(kClipboardSavedEvent))
      paths.push_back(event.payload["path"]);
    return paths;
  }
  // Waits for `count` saved clips; false after five seconds.
  bool wait_for_saved(size_t count) {
    for (int i = 0; i < 500 && saved_paths().size() < count; ++i) std::this_thread::sleep_for(10ms);
    return saved_paths().size() >= count;
  }

  TempHome home;
  FakeClipboard clipboard;
  std::shared_ptr<RecordingEmitter> app = std::make_shared<RecordingEmitter>();
};

TEST(ClipboardTextRulesTest, DataUrlsAndFileLists) {
  TempHome home;
  write_file(home.path() / "a b.txt", "x");
  const std::string a = (home.path() / "a b.txt").string();
  const std::string folder = home.path().string();
  const std::pair<std::string, bool> file_lists[] = {
      {a, true},
      {"\r\n " + a + " \r\n\n" + folder + "\n", true},
      {"file://" + folder, true},
      {"file://" + home.path().string() + "/a%20b.txt", true},
      {a + "\n" + folder + "/missing", false},
      {a + "\nrelative/path", false},
      {"   \n\n", false},
      {"", false},
  };
  for (const auto& [text, expected] : file_lists) EXPECT_EQ(is_file_list(text), expected) << text;

  EXPECT_TRUE(is_image_data_url("  data:image/png;base64,AAAA"));
  EXPECT_FALSE(is_image_data_url("data:image/png,AAAA"));
  EXPECT_FALSE(is_image_data_url("Data:image/png;base64,AAAA"));
}

TEST(ClipboardTextRulesTest, ShortTextsAndCredentialsAreNotKept) {
  const std::pair<std::string, bool> cases[] = {
      {"a text of exactly twenty", true},
      {"   nineteen chars xx   ", false},
      {"twenty characters!!!", true},
      {"\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d"
       "\u6587\u4e2d\u6587\u4e2d",
       false},
      {"token ghp_0123456789abcdefghijABCDEFGHIJ012345 here", false},
      {"AKIAIOSFODNN7EXAMPLE is the access key", false},
      {"clone https://alice:s3cret-pass@example.com/repo.git now", false},
      {"https://example.com/a/perfectly/ordinary/link", true},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(watched_text_is_kept(text, false), kept) << text;
  EXPECT_FALSE(watched_text_is_kept("a long enough password from a manager", true));
}

TEST_F(ClipboardWatchTest, StartStopAndStatus) {
  EXPECT_EQ(*start_clipboard_watch(home.data_dir(), app), "Clipboard watch started");
  EXPECT_EQ(*start_clipboard_watch(home.data_dir(), app), "Clipboard watch already running");
  EXPECT_TRUE(get_clipboard_status(home.data_dir()).watching);
  EXPECT_EQ(stop_clipboard_watch(app), "Clipboard watch stopped");
  EXPECT_EQ(stop_clipboard_watch(app), "Clipboard watch stopped");
  EXPECT_EQ(app->events_named(kTrayClipboardUpdateEvent).size(), 3u);
  const ClipboardWatchStatus status = get_clipboard_status(home.data_dir());
  EXPECT_FALSE(status.watching);
  EXPECT_EQ(status.clips_count, 0u);
  EXPECT_EQ(status.clips_dir, (home.data_dir() / "clips").string());

  app->clear();
  fs::remove_all(home.data_dir());
  auto refused = start_clipboard_watch(home.data_dir(), app);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Penlore not initialized. Run `penlore init` first.");
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(clipboard_watch_running());
}

TEST_F(ClipboardWatchTest, NewTextsAndImagesAreStoredOnceEach) {
  clipboard.set_text("already there when the watch starts");
  ASSERT_TRUE(start_clipboard_watch(home.data_dir(), app));
  std::this_thread::sleep_for(2 * kClipboardPollPeriod);
  EXPECT_TRUE(saved_paths().empty());

  clipboard.set_text("a text of thirty characters ok");
  ASSERT_TRUE(wait_for_saved(1));
  clipboard.set_text("ghp_0123456789abcdefghijABCDEFGHIJ012345");
  std::this_thread::sleep_for(3 * kClipboardPollPeriod);
  clipboard.set_text("short");
  std::this_thread::sleep_for(3 * kClipboardPollPeriod);
  EXPECT_EQ(saved_paths().size(), 1u);

  // Two images whose first and last rows agree and whose middles differ.
  ClipboardImage image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0x10)};
  clipboard.set_image(image);
  ASSERT_TRUE(wait_for_saved(2));
  image.rgba[image.rgba.size() / 2] = 0x11;
  clipboard.set_image(image);
  ASSERT_TRUE(wait_for_saved(3));
  const auto paths = saved_paths();
  EXPECT_NE(paths[1].find("screenshot"), std::string::npos);
  EXPECT_NE(paths[2].find("screenshot"), std::string::npos);
  EXPECT_EQ(get_clipboard_status(home.data_dir()).clips_count, 3u);
}

TEST_F(ClipboardWatchTest, AnUnchangedOwnerIsNotAskedForItsImageAgain) {
  clipboard.set_image(ClipboardImage{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0x20)});
  ASSERT_TRUE(start_clipboard_watch(home.data_dir(), app));
  ASSERT_TRUE(wait_for_saved(1));
  std::this_thread::sleep_for(3 * kClipboardPollPeriod);
  EXPECT_EQ(clipboard.image_reads(), 1);
  EXPECT_EQ(saved_paths().size(), 1u);
}

TEST_F(ClipboardWatchTest, AStopFollowedAtOnceByAStartLeavesOneLoop) {
  ASSERT_TRUE(start_clipboard_watch(home.data_dir(), app));
  std::this_thread::sleep_for(100ms);
  (void)stop_clipboard_watch(app);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(start_clipboard_watch(home.data_dir(), app));
  // Past the old loop's next check.
  std::this_thread::sleep_for(2 * kClipboardPollPeriod);
  const int before = clipboard.text_reads();
  std::this_thread::sleep_for(1500ms);
  const int polls = clipboard.text_reads() - before;
  // One loop polls five times in 1.5 s; two would poll ten times.
  EXPECT_GE(polls, 4);
  EXPECT_LE(polls, 6);
}

}  // namespace
}  // namespace penlore
