#include "lib/file_watcher.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/clips/clip_store.h"
#include "commands/files/listing.h"
#include "commands/search/quick_search.h"
#include "lib/thread_guard.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"
#include "storage/index/title_rows.h"
#include "utils/folder_walk.h"
#include "index_fixture.h"
#include "temp_home.h"

namespace penlore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;
using testing::write_file;

// Writes `text` into the data directory's file `inside` where no watch sees
// it: through a second name `outside` the watched folders do not hold,
// removed afterwards (a file with two names is none the index reads).
void write_unseen(const fs::path& inside, const fs::path& outside, const std::string& text) {
  fs::create_hard_link(inside, outside);
  write_file(outside, text);
  fs::remove(outside);
}

TEST(FileWatcherRulesTest, WatchedFolderOf) {
  const fs::path dir = "/h/.penlore";
  struct Case {
    const char* path;
    const char* folder;  // nullptr: none
  };
  const Case cases[] = {
      {"/h/.penlore/notes/manual/a.md", "notes"},
      {"/h/.penlore/clips/2024-01-01/c.md", "clips"},
      {"/h/.penlore/claude-config/CLAUDE.md", "claude-config"},
      {"/h/.penlore/favorites/items/x.json", "favorites"},
      {"/h/.penlore/Notes/a.md", nullptr},
      {"/h/.penlore/.gitignore", nullptr},
      {"/h/.penlore/other/a.md", nullptr},
      {"/h/.penlore", nullptr},
      {"/h/elsewhere/notes/a.md", nullptr},
  };
  for (const auto& c : cases) {
    auto folder = watched_folder_of(c.path, dir);
    if (c.folder) {
      EXPECT_EQ(folder, c.folder) << c.path;
    } else {
      EXPECT_FALSE(folder) << c.path;
    }
  }
  EXPECT_TRUE(in_skipped_folder("/h/.penlore/.metadata/index.db", dir));
  EXPECT_TRUE(in_skipped_folder("/h/.penlore/notes/.git/HEAD", dir));
  EXPECT_FALSE(in_skipped_folder("/h/.penlore/notes/a.git/x.md", dir));
}

TEST(FileWatcherRulesTest, ThrottleAnnouncesAtOnceAndOnceMoreAtTheEndOfTheWindow) {
  using Folders = std::vector<std::string>;
  FolderThrottle throttle;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_TRUE(throttle.should_emit("notes", t0));
  EXPECT_FALSE(throttle.next_due());
  EXPECT_FALSE(throttle.should_emit("notes", t0 + 200ms));
  EXPECT_TRUE(throttle.should_emit("clips", t0 + 200ms));
  EXPECT_FALSE(throttle.should_emit("notes", t0 + 499ms));
  EXPECT_EQ(throttle.next_due(), t0 + 500ms);
  EXPECT_EQ(throttle.take_due(t0 + 499ms), Folders{});
  // The changes of the window are announced once, when it ends, and the
  // folder's clock restarts then.
  EXPECT_EQ(throttle.take_due(t0 + 500ms), Folders{"notes"});
  EXPECT_EQ(throttle.take_due(t0 + 900ms), Folders{});
  EXPECT_FALSE(throttle.should_emit("notes", t0 + 900ms));
  EXPECT_TRUE(throttle.should_emit("notes", t0 + 1000ms));
  // An emission at once covers the changes before it.
  EXPECT_EQ(throttle.take_due(t0 + 2000ms), Folders{});
  EXPECT_FALSE(throttle.next_due());
}

// A real watcher on a temporary data directory, with a clock the test moves.
class FileWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = home.data_dir();
    for (const char* sub : {"notes/manual", "clips", ".git", ".metadata"}) {
      fs::create_directories(dir / sub);
    }
    prepare();
    // The index is there, as after the application's set-up.
    ASSERT_TRUE(open_index(dir).ok());
    app = std::make_shared<RecordingEmitter>();
    WatcherOptions options;
    options.arm_in_background = arm_in_background;
    options.on_arming_ended = [this] {
      std::lock_guard lock(mutex);
      ++armings_ended;
      changed.notify_all();
    };
    options.after_arming = after_arming;
    options.on_arming_try = [this] {
      std::unique_lock lock(mutex);
      ++arming_tries;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold_arming; });
    };
    options.clock = [this] {
      return std::chrono::steady_clock::time_point{} + 1h + now_ms.load() * 1ms;
    };
    options.on_path_handled = [this](const fs::path& p) {
      std::lock_guard lock(mutex);
      handled.insert(p);
      changed.notify_all();
    };
    options.stop = stop;
    thread = std::thread([this, options] { watch_storage_root(dir, app, options); });
    // The watcher is up once it reports a file written after it started.
    for (int i = 0; i < 1200 && !settle(50ms); ++i) {
    }
  }

  void TearDown() override {
    // A held arming thread would keep the watcher from ending.
    let_arming_go_on();
    stop->store(true);
    thread.join();
  }

  // Writes a marker file and waits until the watcher has handled it, and so
  // everything that happened before it.
  bool settle(std::chrono::milliseconds timeout = 60s) {
    const fs::path marker = dir / ("marker-" + std::to_string(++markers));
    write_file(marker, "");
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return handled.count(marker) > 0; });
  }

  // Waits until the arming thread has ended its tries `count` times.
  bool arming_ended(int count = 1) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return armings_ended >= count; });
  }

  // Waits until the arming thread, held by `hold_arming`, is about to open
  // the index.
  bool arming_held() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return arming_tries > 0; });
  }

  void let_arming_go_on() {
    std::lock_guard lock(mutex);
    hold_arming = false;
    changed.notify_all();
  }

  // Before the watcher starts.
  virtual void prepare() {}

  std::vector<std::string> folders_changed() {
    std::vector<std::string> out;
    for (const auto& e : app->events_named(kFilesChangedEvent)) out.push_back(e.payload["folder"]);
    return out;
  }

  std::optional<std::string> indexed_title(const std::string& rel) {
    auto db = open_index(dir);
    if (!db) return std::nullopt;
    auto st = db->prepare("SELECT title FROM documents WHERE file_path = ?1");
    if (!st || !st->bind(1, rel)) return std::nullopt;
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    return std::string(st->text(0).value());
  }

  TempHome home;
  fs::path dir;
  std::shared_ptr<RecordingEmitter> app;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::atomic<long> now_ms{0};
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::set<fs::path> handled;
  int markers = 0;
  // The tests of the searches that arm the keeper themselves leave it off.
  bool arm_in_background = false;
  int armings_ended = 0;
  // Whether the arming thread waits before it opens the index, until
  // `let_arming_go_on`.
  bool hold_arming = false;
  int arming_tries = 0;
  // Handed to the watcher as its work after arming.
  std::function<void(const fs::path&)> after_arming;
};

// The watcher as the application starts it: the keeper armed in the
// background.
class ArmedFileWatcherTest : public FileWatcherTest {
 protected:
  ArmedFileWatcherTest() { arm_in_background = true; }
  void prepare() override {
    for (int i = 0; i < 40; ++i) {
      write_file(dir / "notes/manual" / ("n" + std::to_string(i) + ".md"), "# N\nnumbat");
    }
  }

  // Whether the next search is answered by the keeper: a change written
  // through a hard link from outside reaches no watch, so only the full
  // reindex would find it.
  bool search_served_by_keeper(const std::string& word) {
    const fs::path outside = home.path() / "outside";
    fs::create_directories(outside);
    // Named apart from the word: a file name is searched too.
    const fs::path inside = dir / "notes/manual" / ("hidden-" + std::to_string(++hidden) + ".md");
    write_file(inside, "nothing yet");
    EXPECT_TRUE(settle());
    write_unseen(inside, outside / (word + ".md"), word);
    return found(word).empty();
  }

  std::vector<std::string> found(const std::string& query);

  int hidden = 0;
};

TEST_F(FileWatcherTest, EditsIndexAndEmitAtOnceAndAtTheEndOfTheWindow) {
  write_file(dir / "notes/manual/a.md", "# First\n");
  ASSERT_TRUE(settle());
  EXPECT_EQ(indexed_title("notes/manual/a.md"), "First");
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"notes"}));

  now_ms = 200;
  write_file(dir / "notes/manual/a.md", "# Second\n");
  ASSERT_TRUE(settle());
  EXPECT_EQ(indexed_title("notes/manual/a.md"), "Second");
  EXPECT_EQ(folders_changed().size(), 1u);

  // The change inside the window is announced when it ends, with no other
  // change to wake the watcher.
  now_ms = 500;
  ASSERT_TRUE(app->wait_for_count(2, 60s));
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"notes", "notes"}));

  now_ms = 1100;
  write_file(dir / "notes/manual/a.md", "# Third\n");
  ASSERT_TRUE(settle());
  EXPECT_EQ(indexed_title("notes/manual/a.md"), "Third");
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"notes", "notes", "notes"}));
}

TEST_F(FileWatcherTest, RepositoryFoldersAndTopLevelFilesStaySilent) {
  write_file(dir / ".git/HEAD", "ref: refs/heads/main\n");
  write_file(dir / ".metadata/notes.md", "x");
  write_file(dir / ".gitignore", ".metadata/\n");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(folders_changed().empty());
}

TEST_F(FileWatcherTest, NewFolderRemovalMoveAndUpperCaseExtension) {
  fs::create_directories(dir / "clips/2024-05-01");
  write_file(dir / "clips/2024-05-01/c.md", "# Clip\n");
  ASSERT_TRUE(settle());
  EXPECT_EQ(indexed_title("clips/2024-05-01/c.md"), "Clip");

  now_ms = 1000;
  fs::remove(dir / "clips/2024-05-01/c.md");
  ASSERT_TRUE(settle());
  EXPECT_FALSE(indexed_title("clips/2024-05-01/c.md"));

  now_ms = 2000;
  write_file(dir / "notes/manual/b.md", "# B\n");
  ASSERT_TRUE(settle());
  fs::rename(dir / "notes/manual/b.md", dir / "notes/manual/c.md");
  ASSERT_TRUE(settle());
  EXPECT_FALSE(indexed_title("notes/manual/b.md"));
  EXPECT_EQ(indexed_title("notes/manual/c.md"), "B");

  // A folder moved in from outside brings its files along.
  write_file(home.path() / "outside/plan.md", "# Plan\n");
  fs::rename(home.path() / "outside", dir / "plans");
  ASSERT_TRUE(settle());
  EXPECT_EQ(indexed_title("plans/plan.md"), "Plan");

  now_ms = 3000;
  write_file(dir / "notes/manual/UP.MD", "# Up\n");
  ASSERT_TRUE(settle());
  EXPECT_FALSE(indexed_title("notes/manual/UP.MD"));
  // A burst's first change is announced at once and the rest once, when the
  // clock has left its window: the new day folder's file, the removal, the
  // rename and the moved folder's file.
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"clips", "clips", "clips", "notes",
                                                         "plans", "notes", "plans"}));
}

// A clip that the clipboard watcher announces with `clipboard-saved` arrives
// once: its files, the day's new folder and the duplicate that the save
// removed are indexed without a `files-changed`. A later edit of the clip,
// and a clip saved through the command, are the file watcher's to announce.
TEST_F(FileWatcherTest, AClipAnnouncedByItsProducerIsIndexedWithoutAnEcho) {
  const fs::path older = dir / "clips/2024-01-01/older.md";
  write_file(older, "---\ndate: x\nsource: clipboard\nchars: 1\n---\n\nthe same text again\n");
  ASSERT_TRUE(settle());
  // The day folder, then its file at the end of the window.
  now_ms = 500;
  ASSERT_TRUE(settle());
  ASSERT_EQ(folders_changed(), (std::vector<std::string>{"clips", "clips"}));

  now_ms = 1000;
  auto text = save_text_clip(dir, "the same text again", ClipNotice::by_event);
  ASSERT_TRUE(text) << text.error();
  auto shot = save_clipboard_image(dir, 1, 1, std::string(4, '\x7f'), ClipNotice::by_event);
  ASSERT_TRUE(shot) << shot.error();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(fs::exists(older));
  EXPECT_TRUE(indexed_title(text->path));
  EXPECT_TRUE(indexed_title(shot->path));
  EXPECT_FALSE(indexed_title("clips/2024-01-01/older.md"));
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"clips", "clips"}));

  now_ms = 2000;
  write_file(dir / text->path, "edited by hand\n");
  ASSERT_TRUE(settle());
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"clips", "clips", "clips"}));

  now_ms = 3000;
  ASSERT_TRUE(save_clipboard_now(dir, "a clip saved on purpose"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(folders_changed(), (std::vector<std::string>{"clips", "clips", "clips", "clips"}));
  EXPECT_TRUE(wait_for_background_work(std::chrono::seconds(60)));
}

// The paths a search finds, straight after the change; the watcher thread
// keeps running meanwhile.
std::vector<std::string> found(const fs::path& dir, const std::string& query) {
  auto hits = search_documents(dir, query, "all", 50);
  EXPECT_TRUE(hits.ok()) << hits.error();
  std::vector<std::string> paths;
  for (const auto& hit : hits.value_or({})) paths.push_back(hit.file_path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

using Paths = std::vector<std::string>;

TEST_F(FileWatcherTest, ASearchSeesEveryChangeMadeBeforeIt) {
  ASSERT_NE(find_index_keeper(dir), nullptr);
  EXPECT_EQ(found(dir, "zebra"), Paths{});  // the first search arms the keeper
  ASSERT_TRUE(find_index_keeper(dir)->catch_up());
  const fs::path outside = home.path() / "outside";
  struct Step {
    std::function<void()> change;
    const char* query;
    Paths paths;
  };
  const Step steps[] = {
      {[&] { write_file(dir / "notes/manual/a.md", "# A\nalpha zebra"); },
       "zebra",
       {"notes/manual/a.md"}},
      {[&] { write_file(dir / "notes/manual/a.md", "# A\nalpha"); }, "zebra", {}},
      {[&] { write_file(dir / "clips/c.md", "quokka"); }, "quokka", {"clips/c.md"}},
      {[&] { fs::rename(dir / "clips/c.md", dir / "clips/d.md"); }, "quokka", {"clips/d.md"}},
      {[&] { fs::remove(dir / "clips/d.md"); }, "quokka", {}},
      // A new folder whose files came before its watch could.
      {[&] { write_file(dir / "notes/manual/sub/deep/n.md", "wombat"); },
       "wombat",
       {"notes/manual/sub/deep/n.md"}},
      {[&] {
         write_file(outside / "p.md", "numbat");
         fs::rename(outside, dir / "plans");
       },
       "numbat",
       {"plans/p.md"}},
      {[&] { fs::rename(dir / "plans", outside); }, "numbat", {}},
      {[&] { fs::remove_all(dir / "notes/manual/sub"); }, "wombat", {}},
      // Files the full reindex does not take are not found either.
      {[&] { write_file(dir / "notes/other/x.md", "dingo"); }, "dingo", {}},
      {[&] { fs::create_symlink(dir / "notes/manual/a.md", dir / "notes/manual/l.md"); },
       "alpha",
       {"notes/manual/a.md"}},
  };
  const uint64_t faults = find_index_keeper(dir)->faults();
  int i = 0;
  for (const auto& step : steps) {
    step.change();
    EXPECT_EQ(found(dir, step.query), step.paths) << "step " << i++;
  }
  // None of these changes made the keeper fall back to the full reindex.
  EXPECT_EQ(find_index_keeper(dir)->faults(), faults);
  // A listing sees a clip written just before it.
  write_file(dir / "clips/2024-05-01/e.md", "echidna");
  auto page = list_files_page(dir, "clips", 0, 10, std::nullopt);
  ASSERT_TRUE(page.ok()) << page.error();
  ASSERT_EQ(page->total, 1u);
  EXPECT_EQ(page->entries[0].path, "clips/2024-05-01/e.md");
}

// The watcher follows changes in an index that is there and never makes one:
// made while the data directory is being removed, it would be left behind or
// stop the removal ("Directory not empty"). The next search builds it.
TEST_F(FileWatcherTest, ChangesAfterTheIndexWentMakeNoneAndTheNextSearchBuildsIt) {
  {
    const KeeperHold hold = hold_index_keeper(dir);
    fs::remove_all(dir / ".metadata");
    write_file(dir / "notes/manual/k.md", "kiwi");
  }
  ASSERT_TRUE(settle());
  EXPECT_FALSE(fs::exists(dir / ".metadata"));
  EXPECT_EQ(found(dir, "kiwi"), Paths{"notes/manual/k.md"});
}

TEST_F(FileWatcherTest, TheFirstSearchAndOneAfterTheWatcherStoppedRunTheFullReindex) {
  // A change made through a hard link outside the data directory reaches no
  // watch: only a full reindex sees it.
  write_file(dir / "notes/manual/h.md", "first");
  fs::create_directories(home.path() / "outside");
  write_unseen(dir / "notes/manual/h.md", home.path() / "outside/h.md", "koala");
  EXPECT_EQ(found(dir, "koala"), Paths{"notes/manual/h.md"});

  write_unseen(dir / "notes/manual/h.md", home.path() / "outside/h.md", "platypus");
  EXPECT_EQ(found(dir, "platypus"), Paths{});  // the keeper answers

  stop->store(true);
  thread.join();
  EXPECT_EQ(find_index_keeper(dir), nullptr);
  EXPECT_EQ(found(dir, "platypus"), Paths{"notes/manual/h.md"});
  // TearDown joins once more.
  thread = std::thread([] {});
}

TEST_F(FileWatcherTest, LostEventsSendTheNextSearchToTheFullReindex) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (!(limit_file >> limit) || limit > 100000) GTEST_SKIP() << "queue too long to fill";
  EXPECT_EQ(found(dir, "koala"), Paths{});  // arms the keeper
  auto keeper = find_index_keeper(dir);
  ASSERT_NE(keeper, nullptr);
  const uint64_t faults = keeper->faults();
  write_file(dir / "notes/manual/h.md", "first");
  fs::create_directories(home.path() / "outside");
  {
    // While nothing reads the queue, more events come than it holds (a
    // file's creation and its write are two).
    const KeeperHold hold = hold_index_keeper(dir);
    write_unseen(dir / "notes/manual/h.md", home.path() / "outside/h.md", "koala");
    for (long i = 0; i < limit / 2 + 100; ++i) {
      write_file(dir / "clips" / ("c" + std::to_string(i) + ".md"), "x");
    }
  }
  EXPECT_EQ(found(dir, "koala"), Paths{"notes/manual/h.md"});
  EXPECT_GT(keeper->faults(), faults);
}

std::vector<std::string> ArmedFileWatcherTest::found(const std::string& query) {
  return penlore::found(dir, query);
}

TEST_F(ArmedFileWatcherTest, TheFirstSearchAfterTheStartUpPassIsServedByTheKeeper) {
  ASSERT_TRUE(arming_ended());
  auto keeper = find_index_keeper(dir);
  ASSERT_NE(keeper, nullptr);
  EXPECT_TRUE(keeper->trusted());
  // The pass built the index, and the first search is the keeper's.
  EXPECT_TRUE(search_served_by_keeper("koala"));
  EXPECT_EQ(found("numbat").size(), 40u);
  write_file(dir / "clips/c.md", "quokka");
  EXPECT_EQ(found("quokka"), Paths{"clips/c.md"});
}

std::atomic<int> g_passes{0};
std::atomic<int> g_title_reads{0};
std::atomic<int> g_note_listings{0};

// Once the start-up pass armed the keeper, the quick search's rows and list
// are made before anyone types: the first keystroke reads no row and lists
// no folder of the notes.
class PreparedFileWatcherTest : public ArmedFileWatcherTest {
 protected:
  PreparedFileWatcherTest() {
    after_arming = [this](const fs::path& armed) {
      prepare_quick_search(armed);
      std::lock_guard lock(mutex);
      ++prepared;
      changed.notify_all();
    };
  }
  bool prepared_once() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return prepared > 0; });
  }
  int prepared = 0;
};

TEST_F(PreparedFileWatcherTest, TheQuickSearchIsReadyWhenTheStartUpPassEnds) {
  ASSERT_TRUE(prepared_once());
  // Made beside, from the moment the pass ended.
  ASSERT_TRUE(wait_for_quick_list(dir, 60s));
  g_title_reads = 0;
  g_note_listings = 0;
  set_title_rows_read_hook([] { ++g_title_reads; });
  set_folder_listing_hook([](const char* path) {
    if (std::string_view(path).find("/notes") != std::string_view::npos) ++g_note_listings;
  });
  EXPECT_EQ(quick_search(dir, "n1", 100).size(), 11u);
  set_title_rows_read_hook(nullptr);
  set_folder_listing_hook(nullptr);
  EXPECT_EQ(g_title_reads.load(), 0);
  EXPECT_EQ(g_note_listings.load(), 0);
}

// The data directory replaced under the running watcher: renamed away with
// another one renamed into its place (whose own index is built but older
// than its files), or removed and made anew. Searches then answer from the
// new directory, and the watcher keeps its index once it is armed again.
TEST_F(ArmedFileWatcherTest, ASearchAfterTheDataDirectoryWasReplacedEqualsTheDisk) {
  ASSERT_TRUE(arming_ended());
  write_file(dir / "notes/manual/a.md", "alpha");
  EXPECT_EQ(found("alpha"), Paths{"notes/manual/a.md"});
  const fs::path other = home.path() / "other";
  const fs::path old_dir = home.path() / "old";
  const std::vector<std::pair<std::string, std::function<void()>>> swaps = {
      {"renamed",
       [&] {
         write_file(other / "notes/manual/a.md", "alpha");
         ASSERT_TRUE(rebuild_index(other).ok());
         write_file(other / "notes/manual/b.md", "bravo");
         fs::rename(dir, old_dir);
         fs::rename(other, dir);
       }},
      {"removed",
       [&] {
         {
           // A removal is many steps: the watcher following them midway
           // could open the index just listed for removal (its log files),
           // and the removal would then fail.
           const KeeperHold hold = hold_index_keeper(dir);
           fs::remove_all(dir);
         }
         write_file(dir / "notes/manual/b.md", "bravo");
       }},
  };
  int round = 0;
  for (const auto& [name, swap] : swaps) {
    SCOPED_TRACE(name);
    swap();
    EXPECT_EQ(found("bravo"), Paths{"notes/manual/b.md"});
    EXPECT_EQ(found("alpha"), name == "renamed" ? Paths{"notes/manual/a.md"} : Paths{});
    EXPECT_EQ(found("numbat"), Paths{});
    // Written in the old directory: not this one's.
    if (fs::exists(old_dir)) {
      write_file(old_dir / "notes/manual/o.md", "ocelot");
      EXPECT_EQ(found("ocelot"), Paths{});
    }
    // The new directory is watched, and its keeper armed again.
    write_file(dir / "notes/manual/sub/c.md", "caracal");
    EXPECT_EQ(found("caracal"), Paths{"notes/manual/sub/c.md"});
    ASSERT_TRUE(find_index_keeper(dir)->catch_up());
    EXPECT_TRUE(search_served_by_keeper("dingo" + std::to_string(round++)));
    fs::remove_all(old_dir);
  }
}

// The arming thread held at its start, just before it opens the index.
class HeldArmingFileWatcherTest : public ArmedFileWatcherTest {
 protected:
  HeldArmingFileWatcherTest() { hold_arming = true; }
};

// A start over the index the last run left, with a note changed while no
// watcher ran, the start-up pass held back.
class BuiltIndexFileWatcherTest : public HeldArmingFileWatcherTest {
 protected:
  void prepare() override {
    ArmedFileWatcherTest::prepare();
    ASSERT_TRUE(rebuild_index(dir).ok());
    if (change_while_closed) write_file(dir / "notes/manual/n3.md", "# N\nwombat");
  }
  bool change_while_closed = true;
};

// A search before the start-up pass answers from the index as the last run
// left it instead of running the full pass; once the pass has taken in what
// changed meanwhile, the pages are told to ask again.
TEST_F(BuiltIndexFileWatcherTest, ASearchBeforeTheStartUpPassIsAskedAgainOnceItTookInTheChanges) {
  ASSERT_TRUE(arming_held());
  EXPECT_EQ(found("wombat"), Paths{});
  EXPECT_EQ(found("numbat").size(), 40u);
  EXPECT_TRUE(app->events_named(kSearchIndexUpdatedEvent).empty());
  let_arming_go_on();
  ASSERT_TRUE(arming_ended());
  EXPECT_EQ(app->events_named(kSearchIndexUpdatedEvent).size(), 1u);
  EXPECT_EQ(found("wombat"), Paths{"notes/manual/n3.md"});
  EXPECT_TRUE(find_index_keeper(dir)->trusted());
}

class UnchangedIndexFileWatcherTest : public BuiltIndexFileWatcherTest {
 protected:
  UnchangedIndexFileWatcherTest() { change_while_closed = false; }
};

// Nothing changed while no watcher ran: nobody is told to ask again.
TEST_F(UnchangedIndexFileWatcherTest, ASearchBeforeTheStartUpPassNeedsNoSecondAnswer) {
  ASSERT_TRUE(arming_held());
  EXPECT_EQ(found("numbat").size(), 40u);
  let_arming_go_on();
  ASSERT_TRUE(arming_ended());
  EXPECT_TRUE(app->events_named(kSearchIndexUpdatedEvent).empty());
}

// While the start-up pass is held back, a reader that can wait (the
// dashboard's) waits for it rather than running a full pass of its own:
// one pass in all, the background one.
TEST_F(HeldArmingFileWatcherTest, AReaderThatCanWaitTakesTheStartUpPass) {
  ASSERT_TRUE(arming_held());
  // Modified "after" every pass: each full pass reads it, once.
  write_file(dir / "notes/manual/later.md", "later");
  testing::set_mtime(dir / "notes/manual/later.md", 4102444800);
  ASSERT_TRUE(settle());
  g_passes = 0;
  set_reindex_open_hook([](const char* path) {
    if (std::string_view(path).ends_with("/later.md")) ++g_passes;
  });
  auto db = open_index(dir);
  ASSERT_TRUE(db.ok());
  std::thread reader(
      [&] { EXPECT_TRUE(bring_index_up_to_date_after_arming(*db, dir, std::chrono::hours(1)).ok()); });
  let_arming_go_on();
  reader.join();
  ASSERT_TRUE(arming_ended());
  set_reindex_open_hook(nullptr);
  EXPECT_EQ(g_passes.load(), 1);
  EXPECT_TRUE(find_index_keeper(dir)->trusted());
}

// The data directory removed while the arming thread was about to open its
// index (under a hold of the keeper's lock, as every index writer takes it):
// the try finds it gone and makes neither it nor its index again.
TEST_F(HeldArmingFileWatcherTest, ADataDirectoryRemovedBeforeTheArmingOpensItsIndexStaysGone) {
  ASSERT_TRUE(arming_held());
  {
    const KeeperHold hold = hold_index_keeper(dir);
    fs::remove_all(dir);
    let_arming_go_on();
  }
  ASSERT_TRUE(arming_ended());
  EXPECT_FALSE(fs::exists(dir));
}

std::atomic<int> g_opened{0};
int g_kill_at_open = 0;
void kill_at_open(const char*) {
  if (++g_opened == g_kill_at_open) ::raise(SIGKILL);
}

// The start-up pass of a watcher on a data directory without an index builds
// the first index apart and puts it in place whole: killed while it reads
// the files, it leaves no index; let run, it leaves one built, with the
// keeper armed.
TEST(FirstIndexFileWatcherTest, TheStartUpPassBuildsTheFirstIndexApart) {
  TempHome home;
  const fs::path dir = home.data_dir();
  constexpr int kNotes = 60;
  for (int i = 0; i < kNotes; ++i) {
    write_file(dir / "notes/manual" / ("n" + std::to_string(i) + ".md"), "# N\nnumbat\n");
  }
  auto run_watcher = [&](std::shared_ptr<std::atomic<bool>> stop,
                         std::shared_ptr<std::atomic<bool>> ended) {
    WatcherOptions options;
    options.stop = stop;
    options.on_arming_ended = [ended] { ended->store(true); };
    watch_storage_root(dir, nullptr, options);
  };
  for (int open : {1, kNotes / 2, kNotes}) {
    const pid_t child = ::fork();
    if (child == 0) {
      g_kill_at_open = open;
      set_reindex_open_hook(kill_at_open);
      run_watcher(std::make_shared<std::atomic<bool>>(false),
                  std::make_shared<std::atomic<bool>>(false));
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << open;
    EXPECT_FALSE(fs::exists(index_db_path(dir))) << open;
  }

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread watcher([&] { run_watcher(stop, ended); });
  for (int i = 0; i < 6000 && !ended->load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(ended->load());
  auto keeper = find_index_keeper(dir);
  EXPECT_TRUE(keeper && keeper->trusted());
  {
    auto db = open_existing_index(dir);
    ASSERT_TRUE(db.ok()) << db.error();
    auto built = has_index_time(*db);
    EXPECT_TRUE(built.ok() && *built);
  }
  auto hits = search_documents(dir, "numbat", "all", 1000);
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits->size(), static_cast<size_t>(kNotes));
  stop->store(true);
  watcher.join();
}

TEST(RestartFileWatcherTest, NeedsTheDataDirectoryAndStartsOnce) {
  TempHome home;
  auto app = std::make_shared<RecordingEmitter>();
  restart_file_watcher(app);
  EXPECT_FALSE(file_watcher_running());
  fs::create_directories(home.data_dir() / "notes");
  restart_file_watcher(app);
  EXPECT_TRUE(file_watcher_running());
  restart_file_watcher(app);
  EXPECT_TRUE(file_watcher_running());
}

}  // namespace
}  // namespace penlore
