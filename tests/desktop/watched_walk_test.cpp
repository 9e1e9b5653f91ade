// The walk of the data directory that the file watcher keeps for the quick
// search: after every kind of change it shows what a walk of the folders
// shows now, in the same order, and a quick search typed while nothing
// changes lists no folder at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "command_call.h"
#include "commands/search/quick_search.h"
#include "lib/events.h"
#include "running_watcher.h"
#include "storage/index/database.h"
#include "storage/index/index_keeper.h"
#include "temp_home.h"
#include "utils/folder_walk.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::command_result;
using testing::write_file;

std::atomic<int> g_listed{0};
std::atomic<size_t> g_made{0};
std::atomic<size_t> g_taken{0};
void count_made(size_t made, size_t taken) {
  g_made += made;
  g_taken += taken;
}
std::vector<std::string>* g_listed_paths = nullptr;
void count_listing(const char* path) {
  ++g_listed;
  if (g_listed_paths) g_listed_paths->emplace_back(path);
}

using Walked = std::vector<std::pair<std::string, EntryKind>>;

// Every entry a walk shows, where the quick search goes: everywhere but
// below a ".metadata".
Walked walked(const std::function<bool(const FolderVisitor&)>& walk) {
  Walked out;
  walk([&](const FolderEntry& entry) {
    out.emplace_back(entry.path, entry.kind);
    if (entry.kind == EntryKind::folder && entry.path.find(".metadata") != std::string::npos) {
      return WalkStep::skip_folder;
    }
    return WalkStep::go_on;
  });
  return out;
}

class WatchedWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(root / "notes/manual/a.md", "# A\n");
    write_file(root / "notes/manual/b.md", "# B\n");
    write_file(root / "conversations/2024-05/c.md", "# C\n");
    write_file(root / "clips/2024-05-01/d.md", "# D\n");
    write_file(root / ".git/HEAD", "ref: refs/heads/main\n");
    write_file(root / ".git/objects/ab/cdef", "x");
    watcher.start(root, nullptr);
    // A full pass arms the keeper, as the first search after start does.
    auto db = open_index(root);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(bring_index_up_to_date(*db, root).ok());
    auto keeper = find_index_keeper(root);
    ASSERT_TRUE(keeper && keeper->trusted());
    set_folder_listing_hook(count_listing);
  }
  void TearDown() override {
    set_folder_listing_hook(nullptr);
    g_listed_paths = nullptr;
  }

  // The kept walk after the watcher handled every change so far, and the
  // walk of the folders as they are.
  std::pair<Walked, Walked> both() {
    EXPECT_TRUE(watcher.settle());
    auto keeper = find_index_keeper(root);
    EXPECT_TRUE(keeper && keeper->catch_up());
    auto cache = keeper ? keeper->walk_cache() : nullptr;
    EXPECT_TRUE(cache);
    if (!cache) return {};
    return {walked([&](const FolderVisitor& v) { return cache->walk(v); }),
            walked([&](const FolderVisitor& v) { return walk_folder(root.native(), v); })};
  }

  testing::TempHome home;
  const fs::path root = home.data_dir();
  testing::RunningWatcher watcher;
};

// After every kind of change the kept walk shows what the folders hold, and
// the quick search's answers from it and the kept rows are those of the
// walk that lists every folder and checks every row against its file; a
// link out is never shown with what it leads to. With the keeper unable to
// vouch, the quick search walks the folders again.
TEST_F(WatchedWalkTest, ShowsWhatTheFoldersHoldAfterEveryKindOfChange) {
  const fs::path outside = home.path() / "outside";
  write_file(outside / "moved-in/deep/e.md", "# Arrived note\n");
  write_file(outside / "x.md", "# Private heading\n");
  const std::vector<std::pair<std::string, uint64_t>> queries = {
      {"", 100}, {"note", 100}, {"e", 3}, {"", 0}, {"private", 10}, {"new", 10}};
  auto answers = [&] {
    std::vector<Json> out;
    for (const auto& [query, limit] : queries) {
      out.push_back(command_result("fuzzy_search_files", {{"query", query}, {"limit", limit}}));
    }
    return out;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a file made", [&] { write_file(root / "notes/manual/new.md", "# New note\n"); }},
      {"a title changed", [&] { write_file(root / "notes/manual/b.md", "# Better note\n"); }},
      {"a file removed", [&] { fs::remove(root / "notes/manual/a.md"); }},
      {"a file renamed in its folder",
       [&] { fs::rename(root / "notes/manual/b.md", root / "notes/manual/b2.md"); }},
      {"a file moved to another folder",
       [&] { fs::rename(root / "notes/manual/b2.md", root / "clips/2024-05-01/b2.md"); }},
      {"a folder made with files at once",
       [&] {
         fs::create_directories(root / "notes/quick/one/two");
         write_file(root / "notes/quick/one/two/f.md", "# F note\n");
         write_file(root / "notes/quick/g.md", "no heading\n");
       }},
      {"a folder moved inside",
       [&] { fs::rename(root / "notes/quick", root / "conversations/quick"); }},
      {"a folder moved in from outside",
       [&] { fs::rename(outside / "moved-in", root / "notes/moved-in"); }},
      {"links made",
       [&] {
         fs::create_symlink(root / "notes/manual", root / "notes/to-folder.md");
         fs::create_symlink("../../outside/x.md", root / "notes/manual/out.md");
         fs::create_symlink("new.md", root / "notes/manual/to-new.md");
       }},
      {"a link's target changed",
       [&] { write_file(root / "notes/manual/new.md", "# Newer note\n"); }},
      {"a link pointed elsewhere",
       [&] {
         fs::remove(root / "notes/manual/to-new.md");
         fs::create_symlink("../moved-in/deep/e.md", root / "notes/manual/to-new.md");
       }},
      {"a folder moved out", [&] { fs::rename(root / "notes/moved-in", outside / "back"); }},
      {"a folder removed", [&] { fs::remove_all(root / "conversations/2024-05"); }},
      {"a folder replaced by another of its name",
       [&] {
         fs::remove_all(root / "conversations/quick");
         write_file(root / "conversations/quick/other.md", "# Other\n");
       }},
      {"a file replaced by a folder",
       [&] {
         fs::remove(root / "notes/manual/new.md");
         write_file(root / "notes/manual/new.md/inner.md", "# Inner\n");
       }},
      {"a note outside the indexed folders", [&] { write_file(root / "top.md", "# Top note\n"); }},
      {"a note in the repository's folder",
       [&] { write_file(root / ".git/refs/heads/readme.md", "# In git\n"); }},
      {"a repository folder made and removed",
       [&] {
         write_file(root / ".git/objects/12/3456", "y");
         fs::remove_all(root / ".git/objects/ab");
       }},
      {"a nested repository", [&] { write_file(root / "notes/manual/.git/n.md", "# Nested\n"); }},
      {"files in the index's folder", [&] { write_file(root / ".metadata/m.md", "# Meta\n"); }},
  };
  std::vector<Json> walked_answers;
  for (const auto& [what, change] : changes) {
    change();
    auto [kept, now] = both();
    EXPECT_EQ(kept, now) << what;

    auto keeper = find_index_keeper(root);
    ASSERT_TRUE(keeper && keeper->trusted()) << what;
    // The list made beside the keystrokes takes the change in.
    ASSERT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1))) << what;
    const std::vector<Json> kept_answers = answers();
    for (const Json& answer : kept_answers) {
      for (const auto& r : answer) EXPECT_NE(r["title"], "Private heading") << what;
    }
    // Without the watcher's keeper the folders are walked; nothing is
    // written to the index meanwhile.
    unregister_index_keeper(keeper.get());
    g_listed = 0;
    walked_answers = answers();
    EXPECT_GT(g_listed.load(), 0) << what;
    register_index_keeper(keeper);
    EXPECT_EQ(kept_answers, walked_answers) << what;
  }
  // A keeper that cannot vouch for every change: the folders are walked.
  find_index_keeper(root)->fault();
  g_listed = 0;
  EXPECT_EQ(answers(), walked_answers);
  EXPECT_GT(g_listed.load(), 0);
}

// Typed letter by letter with nothing changing, the quick search lists no
// folder after its first walk; a change lists again the folder it was in,
// and the repository's own folders are looked at by their metadata only.
TEST_F(WatchedWalkTest, QuickSearchListsOnlyTheFoldersThatChanged) {
  // Repository folders last changed a while ago keep their listings.
  for (const char* folder : {".git/objects/ab", ".git/objects", ".git"}) {
    struct timespec old[2] = {{1714000000, 0}, {1714000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / folder).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  }
  // A folder's metadata changed in the data directory: the keeper is armed
  // again by the next full pass.
  ASSERT_TRUE(watcher.settle());
  {
    auto db = open_index(root);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(bring_index_up_to_date(*db, root).ok());
    ASSERT_TRUE(find_index_keeper(root)->trusted());
  }
  // Each keystroke once the list made beside it took in what changed.
  auto quick = [&](const std::string& query) {
    EXPECT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
    return command_result("fuzzy_search_files", {{"query", query}, {"limit", 100}});
  };
  EXPECT_EQ(quick("").size(), 4u);
  g_listed = 0;
  for (const char* typed : {"a", "b", "c"}) EXPECT_EQ(quick(typed).size(), 1u) << typed;
  EXPECT_EQ(g_listed.load(), 0);

  write_file(root / "notes/manual/added.md", "# Added\n");
  ASSERT_TRUE(watcher.settle());
  std::vector<std::string> listed;
  g_listed_paths = &listed;
  EXPECT_EQ(quick("added").size(), 1u);
  // The data directory itself, for the marker the watcher was settled with.
  EXPECT_EQ(listed, (std::vector<std::string>{root.native(), (root / "notes/manual").native()}));
}

// A note saved, added or removed in a folder of many notes lists that
// folder anew; the quick search's kept list then makes anew only the files
// that changed and takes the others from the list before, and answers as a
// walk of the folders does.
TEST_F(WatchedWalkTest, QuickSearchMakesAnewOnlyTheFilesThatChanged) {
  constexpr int kNotes = 60;
  for (int i = 0; i < kNotes; ++i) {
    write_file(root / "notes/manual" / ("n" + std::to_string(i) + ".md"),
               "# Note " + std::to_string(i) + "\n");
  }
  auto quick = [&](const std::string& query) {
    EXPECT_TRUE(watcher.settle());
    EXPECT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
    return command_result("fuzzy_search_files", {{"query", query}, {"limit", 500}});
  };
  auto titles = [](const Json& results) {
    std::vector<std::string> out;
    for (const auto& result : results) out.push_back(result["title"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  };
  // Saved as the application saves: a new file renamed over the note.
  auto save = [&](const std::string& name, const std::string& text) {
    write_file(root / "notes/manual" / (name + ".tmp"), text);
    fs::rename(root / "notes/manual" / (name + ".tmp"), root / "notes/manual" / name);
  };
  EXPECT_EQ(quick("note").size(), size_t{kNotes});
  set_quick_list_hook(count_made);
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* query;
    std::vector<std::string> found;
    size_t made;
  };
  const std::vector<Step> steps = {
      {"saved", [&] { save("n7.md", "# Seventh, renamed\n"); }, "seventh",
       {"Seventh, renamed"}, 1},
      {"added", [&] { save("added.md", "# Added later\n"); }, "later", {"Added later"}, 1},
      {"removed", [&] { fs::remove(root / "notes/manual/n8.md"); }, "note 8", {}, 0},
      {"removed and saved",
       [&] {
         for (int i = 20; i < 40; ++i) fs::remove(root / "notes/manual" / ("n" + std::to_string(i) + ".md"));
         save("n45.md", "# Forty-fifth\n");
       },
       "forty", {"Forty-fifth"}, 1},
  };
  for (const Step& step : steps) {
    step.change();
    g_made = 0;
    EXPECT_EQ(titles(quick(step.query)), step.found) << step.what;
    EXPECT_EQ(g_made.load(), step.made) << step.what;
  }
  set_quick_list_hook(nullptr);
  // Every note still there is found, once.
  EXPECT_EQ(quick("").size(), size_t{kNotes} + 4 - 1 - 20 + 1);
}

// The quick search's list is kept folder by folder: a note saved in one
// folder makes that folder's part again (its other files taken one by one
// from the part before) and takes every other folder's part as it was, and
// the answers are a walk's.
TEST_F(WatchedWalkTest, QuickSearchMakesAgainOnlyThePartOfTheFolderThatChanged) {
  const std::vector<std::pair<std::string, int>> folders = {
      {"notes/manual", 30}, {"conversations/2024-06", 50}, {"clips/2024-06-02", 40},
      {"notes/scratch/deep", 20}};
  for (const auto& [folder, count] : folders) {
    for (int i = 0; i < count; ++i) {
      write_file(root / folder / ("f" + std::to_string(i) + ".md"),
                 "# Part " + std::to_string(i) + "\n");
    }
  }
  auto quick = [&](const std::string& query) {
    EXPECT_TRUE(watcher.settle());
    EXPECT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
    return command_result("fuzzy_search_files", {{"query", query}, {"limit", 500}});
  };
  auto walked_answer = [&](const std::string& query) {
    auto keeper = find_index_keeper(root);
    unregister_index_keeper(keeper.get());
    Json answer = command_result("fuzzy_search_files", {{"query", query}, {"limit", 500}});
    register_index_keeper(keeper);
    return answer;
  };
  EXPECT_EQ(quick("part").size(), 140u);
  set_quick_list_hook(count_made);
  struct Step {
    const char* what;
    std::function<void()> change;
    size_t made;
    size_t taken;
  };
  const std::vector<Step> steps = {
      {"a note saved in a folder of 50",
       [&] {
         write_file(root / "conversations/2024-06/f7.md.tmp", "# Renamed part\n");
         fs::rename(root / "conversations/2024-06/f7.md.tmp", root / "conversations/2024-06/f7.md");
       },
       1, 49},
      {"a note added to a folder below another", [&] { write_file(root / "notes/scratch/deep/new.md", "# New part\n"); },
       1, 20},
      {"a note written in place", [&] { write_file(root / "clips/2024-06-02/f3.md", "# Third part\n"); },
       1, 39},
  };
  for (const Step& step : steps) {
    step.change();
    g_made = 0;
    g_taken = 0;
    const Json kept = quick("part");
    EXPECT_EQ(g_made.load(), step.made) << step.what;
    EXPECT_EQ(g_taken.load(), step.taken) << step.what;
    EXPECT_EQ(kept, walked_answer("part")) << step.what;
  }
  set_quick_list_hook(nullptr);
}

// The maker of the quick search's list, held in the test's hook until the
// test lets it go; whether a keystroke's own thread made a list.
std::mutex g_hold_mutex;
std::condition_variable g_hold_changed;
bool g_maker_held = false;
bool g_let_go = false;
std::thread::id g_keystroke_thread;
std::atomic<bool> g_made_by_keystroke{false};

void hold_the_maker(size_t, size_t) {
  if (std::this_thread::get_id() == g_keystroke_thread) {
    g_made_by_keystroke = true;
    return;
  }
  std::unique_lock lock(g_hold_mutex);
  g_maker_held = true;
  g_hold_changed.notify_all();
  // Let go at the latest after a long while, so that a keystroke that waits
  // for the maker fails the test instead of hanging it.
  g_hold_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_let_go; });
}

// A keystroke never makes the list it answers from: while the list of now
// is being made (held here), it answers at once from the list made before,
// and once the new one is in the windows are told to ask again.
TEST_F(WatchedWalkTest, AKeystrokeNeverMakesTheListItAnswersFrom) {
  auto events = std::make_shared<RecordingEmitter>();
  set_app_handle(events);
  g_keystroke_thread = std::this_thread::get_id();
  ASSERT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
  ASSERT_EQ(quick_search(root, "", 100).size(), 4u);
  set_quick_list_hook(hold_the_maker);
  write_file(root / "notes/manual/later.md", "# Later\n");
  ASSERT_TRUE(watcher.settle());
  const size_t during = quick_search(root, "", 100).size();
  EXPECT_FALSE(g_made_by_keystroke.load());
  EXPECT_EQ(during, 4u);
  {
    std::unique_lock lock(g_hold_mutex);
    EXPECT_TRUE(
        g_hold_changed.wait_for(lock, std::chrono::seconds(60), [] { return g_maker_held; }));
    g_let_go = true;
    g_hold_changed.notify_all();
  }
  EXPECT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
  set_quick_list_hook(nullptr);
  EXPECT_EQ(quick_search(root, "", 100).size(), 5u);
  EXPECT_FALSE(g_made_by_keystroke.load());
  EXPECT_EQ(events->events_named(kSearchIndexUpdatedEvent).size(), 1u);
  set_app_handle(nullptr);
}

// A keystroke does not wait while another thread holds the keeper (the
// commit after a save catching up, the watcher writing a save's row): it
// answers from the rows and the list it has, and the next one, once the
// keeper is free, takes in what changed meanwhile.
TEST_F(WatchedWalkTest, QuickSearchAnswersWhileTheKeeperIsHeld) {
  auto quick = [&](const std::string& query) {
    return command_result("fuzzy_search_files", {{"query", query}, {"limit", 100}});
  };
  // Before the first list of a start a keystroke may answer with nothing
  // (the windows ask again): this test begins once the list is made.
  ASSERT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
  ASSERT_EQ(quick("").size(), 4u);
  auto keeper = find_index_keeper(root);
  ASSERT_TRUE(keeper);
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool answered = false;
  bool released_unanswered = false;
  std::thread holder([&] {
    auto lock = keeper->lock();
    std::unique_lock wait(mutex);
    held = true;
    changed.notify_all();
    // Let go at the latest after a long while, so that a keystroke that
    // waits for the keeper fails the test instead of hanging it.
    if (!changed.wait_for(wait, std::chrono::seconds(60), [&] { return answered; })) {
      released_unanswered = true;
    }
  });
  {
    std::unique_lock wait(mutex);
    changed.wait(wait, [&] { return held; });
  }
  // Written while the keeper is held: the watcher cannot take it in yet.
  write_file(root / "notes/manual/while-held.md", "# While held\n");
  const Json during = quick("");
  {
    std::lock_guard lock(mutex);
    answered = true;
    changed.notify_all();
  }
  holder.join();
  EXPECT_FALSE(released_unanswered);
  EXPECT_EQ(during.size(), 4u);
  EXPECT_TRUE(keeper->trusted());
  ASSERT_TRUE(watcher.settle());
  ASSERT_TRUE(wait_for_quick_list(root, std::chrono::minutes(1)));
  EXPECT_EQ(quick("").size(), 5u);
}

}  // namespace
}  // namespace penlore

namespace penlore {
namespace {

// A walk that keeps what it made of each listing is shown, after changes,
// only the entries of the listings that changed (and the folders it goes
// through); with what it kept it has every file a walk of the folders has
// (the repository's own folder left out, whose listings are checked by
// their metadata).
TEST_F(WatchedWalkTest, AWalkThatKnowsAListingIsShownOnlyItsFolders) {
  auto keeper = find_index_keeper(root);
  ASSERT_TRUE(keeper);
  std::map<uint64_t, std::vector<std::string>> kept;
  int files_shown = 0;
  // The files by what was kept and what was shown, sorted.
  auto files = [&] {
    EXPECT_TRUE(watcher.settle());
    EXPECT_TRUE(keeper->catch_up());
    std::map<uint64_t, std::vector<std::string>> now;
    std::map<std::string, uint64_t, std::less<>> serial_of;
    files_shown = 0;
    keeper->walk_cache()->walk_unknown(
        [&](const FolderEntry& entry) {
          if (entry.kind == EntryKind::folder) {
            return entry.path.ends_with("/.metadata") || entry.path.ends_with("/.git")
                       ? WalkStep::skip_folder
                       : WalkStep::go_on;
          }
          // The settling markers land at the top.
          if (entry.path.find("/marker-") != std::string::npos) return WalkStep::go_on;
          ++files_shown;
          now[serial_of[entry.path.substr(0, entry.path.rfind('/'))]].push_back(entry.path);
          return WalkStep::go_on;
        },
        nullptr,
        [&](std::string_view folder, uint64_t serial) {
          serial_of[std::string(folder)] = serial;
          auto it = kept.find(serial);
          now[serial] = it == kept.end() ? std::vector<std::string>() : it->second;
          return it != kept.end();
        });
    kept = now;
    std::vector<std::string> all;
    for (const auto& [serial, paths] : now) all.insert(all.end(), paths.begin(), paths.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  auto walked_files = [&] {
    std::vector<std::string> all;
    walk_folder(root.native(), [&](const FolderEntry& entry) {
      if (entry.kind == EntryKind::folder) {
        return entry.path.ends_with("/.metadata") || entry.path.ends_with("/.git")
                   ? WalkStep::skip_folder
                   : WalkStep::go_on;
      }
      if (entry.path.find("/marker-") == std::string::npos) all.push_back(entry.path);
      return WalkStep::go_on;
    });
    std::sort(all.begin(), all.end());
    return all;
  };
  for (int walk = 0; walk < 2; ++walk) {
    const auto kept_and_shown = files();
    EXPECT_EQ(kept_and_shown, walked_files());
  }
  EXPECT_EQ(files_shown, 0);
  write_file(root / "notes/manual/new.md", "# New\n");
  fs::remove(root / "clips/2024-05-01/d.md");
  const auto kept_and_shown = files();
  EXPECT_EQ(kept_and_shown, walked_files());
  // The three files of notes/manual, none of the folders that stayed.
  EXPECT_EQ(files_shown, 3);
}

}  // namespace
}  // namespace penlore
