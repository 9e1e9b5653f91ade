#include "commands/clips/clipboard_watch.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "commands/clips/clip_store.h"
#include "lib/json.h"
#include "lib/thread_guard.h"
#include "platform/desktop_services.h"
#include "secret_forms.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;
using testing::write_file;

// Steps the watch loops in place of their clock: a loop that reaches its
// pause waits there until the test lets it poll once more, and the end of
// every loop's thread is counted. The waits below are bounds for a failing
// test only; a passing one never reaches them.
class PollSteps {
 public:
  static PollSteps& get() {
    static PollSteps steps;
    return steps;
  }
  // The loop's pause (set_clipboard_poll_wait).
  static void pause() { get().pause_here(); }
  // Called once on each loop's thread (its first clipboard read): the
  // thread's end is counted.
  static void mark_loop_thread() {
    struct EndMark {
      ~EndMark() {
        PollSteps& steps = get();
        std::lock_guard lock(steps.mutex_);
        ++steps.ended_;
        steps.changed_.notify_all();
      }
    };
    thread_local EndMark mark;
  }

  // Waits until `count` loops are paused.
  bool paused(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return paused_ == count; });
  }
  // Lets the one paused loop poll once more and waits until it pauses again.
  bool poll_once() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 60s, [&] { return paused_ == 1; })) return false;
    const int entered = entered_;
    ++round_;
    changed_.notify_all();
    return changed_.wait_for(lock, 60s, [&] { return entered_ > entered && paused_ == 1; });
  }
  // Lets every paused loop go on once.
  void step() {
    std::lock_guard lock(mutex_);
    ++round_;
    changed_.notify_all();
  }
  // A fresh count for the next test in the same process; no loop is left.
  void reset() {
    std::lock_guard lock(mutex_);
    entered_ = paused_ = round_ = ended_ = 0;
    free_ = false;
  }
  // From now on no pause waits.
  void run_free() {
    std::lock_guard lock(mutex_);
    free_ = true;
    changed_.notify_all();
  }
  // Waits until `count` loop threads have ended and `paused` loops are paused.
  bool ended(int count, int paused = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return ended_ == count && paused_ == paused; });
  }

 private:
  void pause_here() {
    std::unique_lock lock(mutex_);
    ++entered_;
    ++paused_;
    changed_.notify_all();
    const int round = round_;
    changed_.wait(lock, [&] { return round_ != round || free_; });
    --paused_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int paused_ = 0;
  int round_ = 0;
  int ended_ = 0;
  bool free_ = false;
};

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
  // What `copy_clip_image` put there: the picture and the text beside it.
  Status write_image(const ClipboardImage& image, const std::string& text) override {
    std::lock_guard lock(mutex_);
    image_ = image;
    text_ = ClipboardText{text, false};
    ++owner_;
    return ok_status();
  }
  std::optional<ClipboardImage> image() const {
    std::lock_guard lock(mutex_);
    return image_;
  }
  std::optional<ClipboardText> text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  int text_reads() const { return text_reads_.load(); }
  int image_reads() const { return image_reads_.load(); }
  // The next `reads` reads (text or image) go unanswered, as an owner that
  // answers too late (or a user-interface thread too busy to ask it).
  void leave_unanswered(int reads) { unanswered_ = reads; }
  // The time each read was given to wait, in milliseconds, in order.
  std::vector<long> timeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
  }

  Result<std::optional<std::string>> read_text() override { return std::optional<std::string>(); }
  Status write_text(const std::string&) override { return ok_status(); }
  Result<std::optional<ClipboardImage>> read_image() override {
    return std::optional<ClipboardImage>();
  }
  // Text reads wait until `release_reads`: a loop's thread that reads late.
  void hold_reads() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release_reads() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
  }
  WatchRead<ClipboardText> watch_text(std::chrono::milliseconds timeout, std::uint64_t max_bytes) override {
    PollSteps::mark_loop_thread();
    {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [&] { return !held_; });
    }
    ++text_reads_;
    if (unanswered(timeout)) return {std::nullopt, true};
    std::lock_guard lock(mutex_);
    if (text_ && text_->text.size() > max_bytes) return {ClipboardText{{}, text_->secret, text_->text.size()}};
    return {text_};
  }
  std::optional<std::uint64_t> owner_changes() override {
    std::lock_guard lock(mutex_);
    return owner_;
  }
  WatchRead<ClipboardImage> watch_image(std::chrono::milliseconds timeout, std::uint64_t) override {
    ++image_reads_;
    if (unanswered(timeout)) return {std::nullopt, true};
    std::lock_guard lock(mutex_);
    return {image_};
  }

 private:
  bool unanswered(std::chrono::milliseconds timeout) {
    {
      std::lock_guard lock(mutex_);
      timeouts_.push_back(static_cast<long>(timeout.count()));
    }
    if (unanswered_.load() == 0) return false;
    --unanswered_;
    return true;
  }

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::optional<ClipboardText> text_;
  std::optional<ClipboardImage> image_;
  std::uint64_t owner_ = 0;
  std::atomic<int> text_reads_{0};
  std::atomic<int> image_reads_{0};
  std::atomic<int> unanswered_{0};
  std::vector<long> timeouts_;
};

class ClipboardWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home.data_dir());
    DesktopServices services;
    services.clipboard = &clipboard;
    set_desktop_services(services);
    steps.reset();
    set_clipboard_poll_wait(&PollSteps::pause);
  }
  void TearDown() override {
    (void)stop_clipboard_watch(nullptr);
    // Every loop ends at its next check; they go before the clipboard and
    // the folder do.
    steps.run_free();
    EXPECT_TRUE(steps.ended(loops_started_));
    set_clipboard_poll_wait(nullptr);
    EXPECT_TRUE(wait_for_background_work(60s));
    set_desktop_services(DesktopServices{});
  }
  // start_clipboard_watch, counting the loops it starts.
  Result<std::string> start() { return start(home.data_dir()); }
  Result<std::string> start(const fs::path& data_dir) {
    auto started = start_clipboard_watch(data_dir, app);
    if (started && *started == "Clipboard watch started") ++loops_started_;
    return started;
  }
  // The clips saved so far, by their `clipboard-saved` events.
  std::vector<std::string> saved_paths() const {
    std::vector<std::string> paths;
    for (const auto& event : app->events_named(kClipboardSavedEvent))
      paths.push_back(event.payload["path"]);
    return paths;
  }

  TempHome home;
  PollSteps& steps = PollSteps::get();
  int loops_started_ = 0;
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
  // Every form the logs mask is passed over; every near miss is kept.
  for (const auto& form : testing::secret_forms()) {
    EXPECT_EQ(watched_text_is_kept(form.text, false), !form.secret) << form.text;
  }
}

TEST_F(ClipboardWatchTest, StartStopAndStatus) {
  EXPECT_EQ(*start(), "Clipboard watch started");
  EXPECT_EQ(*start(), "Clipboard watch already running");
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
  auto refused = start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Penlore not initialized. Run `penlore init` first.");
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(clipboard_watch_running());
}

TEST_F(ClipboardWatchTest, NewTextsAndImagesAreStoredOnceEach) {
  clipboard.set_text("already there when the watch starts");
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  EXPECT_TRUE(saved_paths().empty());

  clipboard.set_text("a text of thirty characters ok");
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 1u);
  clipboard.set_text("ghp_0123456789abcdefghijABCDEFGHIJ012345");
  ASSERT_TRUE(steps.poll_once());
  clipboard.set_text("short");
  ASSERT_TRUE(steps.poll_once());
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 1u);

  // Two images whose first and last rows agree and whose middles differ.
  ClipboardImage image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0x10)};
  clipboard.set_image(image);
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 2u);
  image.rgba[image.rgba.size() / 2] = 0x11;
  clipboard.set_image(image);
  ASSERT_TRUE(steps.poll_once());
  const auto paths = saved_paths();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_NE(paths[1].find("screenshot"), std::string::npos);
  EXPECT_NE(paths[2].find("screenshot"), std::string::npos);
  EXPECT_EQ(get_clipboard_status(home.data_dir()).clips_count, 3u);
}

// A screenshot clip copied back goes to the clipboard as its picture, with
// its absolute path as the text; a watcher started while the clipboard holds
// that picture does not keep it as a new clip.
TEST_F(ClipboardWatchTest, ACopiedScreenshotIsAPictureThatTheWatcherDoesNotKeepAgain) {
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 255, 4, 5, 6, 128};
  auto shot = save_clipboard_image(home.data_dir(), 2, 1, std::string(pixels.begin(), pixels.end()));
  ASSERT_TRUE(shot) << shot.error();
  const std::string png = shot->path.substr(0, shot->path.size() - 3) + ".png";
  ASSERT_TRUE(copy_clip_image(home.data_dir(), png));
  ASSERT_TRUE(clipboard.image());
  EXPECT_EQ(clipboard.image()->width, 2u);
  EXPECT_EQ(clipboard.image()->rgba, pixels);
  EXPECT_EQ(clipboard.text()->text, (home.data_dir() / png).string());

  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  ASSERT_TRUE(steps.poll_once());
  EXPECT_TRUE(saved_paths().empty());

  EXPECT_FALSE(copy_clip_image(home.data_dir(), "../outside.png"));
  write_file(home.data_dir() / "clips/not-a-picture.png", "plain text");
  auto refused = copy_clip_image(home.data_dir(), "clips/not-a-picture.png");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("Not a PNG image"), std::string::npos) << refused.error();
}

// The clips go to the data directory the watch was started for, not to the
// home folder's.
TEST_F(ClipboardWatchTest, ClipsGoToTheDataDirectoryTheWatchWasStartedFor) {
  const fs::path other = home.path() / "second" / ".penlore";
  fs::create_directories(other);
  ASSERT_TRUE(start(other));
  ASSERT_TRUE(steps.paused(1));
  clipboard.set_text("a text of thirty characters ok");
  ASSERT_TRUE(steps.poll_once());
  const auto paths = saved_paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_TRUE(fs::exists(other / paths[0]));
  EXPECT_EQ(get_clipboard_status(other).clips_count, 1u);
  EXPECT_EQ(get_clipboard_status(home.data_dir()).clips_count, 0u);
}

// A text past the bound is not read beyond it: passed over, with its size
// in the log once however many polls see it.
TEST_F(ClipboardWatchTest, AnOversizedTextIsPassedOverWithOneLogLine) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  const auto skipped = [&] {
    size_t count = 0;
    for (const auto& line : sink->last_formatted()) {
      if (line.find("clipboard text skipped: 8388609 bytes, more than the 8388608 bytes a clip may hold") !=
          std::string::npos)
        ++count;
    }
    return count;
  };
  clipboard.set_text(std::string(kMaxWatchedTextBytes + 1, 'x'));
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(skipped(), 1u);
  const int reads = clipboard.text_reads();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(clipboard.text_reads(), reads) << "the same owner is not asked again";
  clipboard.set_text("a text of thirty characters ok");
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 1u);
  EXPECT_EQ(skipped(), 1u);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("default"));
}

TEST_F(ClipboardWatchTest, AnUnchangedOwnerIsNotAskedForItsImageAgain) {
  clipboard.set_image(ClipboardImage{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0x20)});
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  EXPECT_EQ(saved_paths().size(), 1u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(clipboard.image_reads(), 1);
  EXPECT_EQ(saved_paths().size(), 1u);
}

TEST_F(ClipboardWatchTest, AStopFollowedAtOnceByAStartLeavesOneLoop) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  (void)stop_clipboard_watch(app);
  ASSERT_TRUE(start());
  // The new loop has polled once beside the old one, paused since before the stop.
  ASSERT_TRUE(steps.paused(2));
  steps.step();
  // The old loop ends at its check; the new one polls and pauses again.
  ASSERT_TRUE(steps.ended(1, 1));
  const int before = clipboard.text_reads();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(clipboard.text_reads() - before, 3);
}

// The log lines of a test, from a sink that replaces the default logger
// while it lives.
class LogLines {
 public:
  LogLines() { spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_)); }
  ~LogLines() { spdlog::set_default_logger(std::make_shared<spdlog::logger>("default")); }
  size_t count(std::string_view text) const {
    size_t count = 0;
    for (const auto& line : sink_->last_formatted()) count += line.find(text) != std::string::npos;
    return count;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
};

constexpr std::string_view kUnanswered = "clipboard read unanswered within 2000 ms; reading it again";
constexpr std::string_view kLost = "clipboard copy replaced before a read of it was answered: it was not kept";

// A busy machine: reads that the clipboard's owner does not answer in time
// say nothing of what it holds. Each kind is read again, waiting longer,
// until an answer comes, and then kept as if the first read had answered.
TEST_F(ClipboardWatchTest, AReadLeftUnansweredIsTriedAgainWithALongerWait) {
  LogLines log;
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  const size_t before = clipboard.timeouts().size();

  // A picture: its owner is asked again although it is the same owner.
  clipboard.set_image(ClipboardImage{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0x30)});
  clipboard.leave_unanswered(2);
  ASSERT_TRUE(steps.poll_once());
  ASSERT_TRUE(steps.poll_once());
  EXPECT_TRUE(saved_paths().empty());
  ASSERT_TRUE(steps.poll_once());
  ASSERT_EQ(saved_paths().size(), 1u);
  EXPECT_NE(saved_paths()[0].find("screenshot"), std::string::npos);
  const std::vector<long> all = clipboard.timeouts();
  const std::vector<long> waited(all.begin() + static_cast<long>(before), all.end());
  // Image, image, then image and text of the poll that was answered.
  EXPECT_EQ(waited, (std::vector<long>{2000, 4000, 8000, 2000}));

  // A text: kept by the poll after the one left unanswered.
  clipboard.set_text("a text of thirty characters ok");
  clipboard.leave_unanswered(2);
  ASSERT_TRUE(steps.poll_once());
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 1u);
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 2u);
  EXPECT_EQ(log.count(kUnanswered), 2u) << "once for each run of unanswered reads";
  EXPECT_EQ(log.count(kLost), 0u);
}

TEST_F(ClipboardWatchTest, TheTextThereAtTheStartIsNotKeptWhenItsFirstReadGoesUnanswered) {
  clipboard.set_text("already there when the watch starts");
  clipboard.leave_unanswered(1);
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(steps.poll_once());
  EXPECT_TRUE(saved_paths().empty());
  clipboard.set_text("a text of thirty characters ok");
  ASSERT_TRUE(steps.poll_once());
  EXPECT_EQ(saved_paths().size(), 1u);
}

// The loop's thread may read for the first time well after the start, or
// have its first read go unanswered: a text copied after the start is a copy
// all the same, not the text there at the start.
TEST_F(ClipboardWatchTest, ACopyMadeAfterTheStartIsKeptHoweverLateTheFirstReadIs) {
  clipboard.set_text("already there when the watch starts");
  clipboard.hold_reads();
  ASSERT_TRUE(start());
  clipboard.set_text("copied right after the start, read late");
  clipboard.release_reads();
  ASSERT_TRUE(steps.paused(1));
  ASSERT_EQ(saved_paths().size(), 1u);
  EXPECT_NE(read_file(home.data_dir() / saved_paths()[0]).find("read late"), std::string::npos);
}

TEST_F(ClipboardWatchTest, ACopyMadeAfterTheStartIsKeptWhenTheFirstReadGoesUnanswered) {
  clipboard.set_text("already there when the watch starts");
  // The read at the loop's start and the one of its first poll.
  clipboard.leave_unanswered(2);
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  clipboard.set_text("copied while the first read went unanswered");
  ASSERT_TRUE(steps.poll_once());
  ASSERT_EQ(saved_paths().size(), 1u);
  EXPECT_NE(read_file(home.data_dir() / saved_paths()[0]).find("went unanswered"), std::string::npos);
}

TEST_F(ClipboardWatchTest, ACopyReplacedBeforeAnyReadOfItWasAnsweredIsNamedInTheLog) {
  LogLines log;
  ASSERT_TRUE(start());
  ASSERT_TRUE(steps.paused(1));
  clipboard.set_text("the first copy, never read in time");
  clipboard.leave_unanswered(1);
  ASSERT_TRUE(steps.poll_once());
  clipboard.set_text("the second copy, read at once ok");
  ASSERT_TRUE(steps.poll_once());
  ASSERT_EQ(saved_paths().size(), 1u);
  EXPECT_EQ(log.count(kUnanswered), 1u);
  EXPECT_EQ(log.count(kLost), 1u);
}

}  // namespace
}  // namespace penlore
