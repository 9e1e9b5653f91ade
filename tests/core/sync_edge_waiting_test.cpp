// A folder moved elsewhere and linked back, over two machines and a bare
// remote: while it is a link the other machine edits a note of it, adds one
// and this machine edits the same note in the folder elsewhere; then the
// folder comes back. Whatever happened to the record of the changes that
// waited for it (gone, damaged) and wherever the sync that writes them back
// is killed, every line typed on either machine ends up on both machines
// and on the remote, every conflict copy is named by a sync, no text is
// copied twice, and the next ordinary write on each machine reaches the
// remote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conflict_world.h"
#include "git_fixtures.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/working_tree_move.h"
#include "sync/working_tree_scan.h"
#include "temp_home.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

const std::vector<std::string> kLinkedTypedLines = {
    "A-while-linked", "A-new-while-linked", "B-edit", "B-in-w1", "B-new-note", "A-after",
    "B-after"};

// Writes of the sync in a child process: counted, and the one numbered
// `g_kill_at` kills it.
int g_hooked_writes = 0;
int g_kill_at = 0;
const char* g_count_file = nullptr;
void count_and_maybe_die() {
  ++g_hooked_writes;
  (void)write_whole_file(g_count_file, std::to_string(g_hooked_writes), 0644, false);
  if (g_hooked_writes == g_kill_at) ::kill(::getpid(), SIGKILL);
}

// The folder that comes back while a sync compares the working tree.
std::function<void()> g_on_scan;
void bring_back_at_scan() {
  if (g_on_scan) std::exchange(g_on_scan, nullptr)();
}

// Two machines and their remote under `root`; A's folder notes/work lives
// in root/drive/work, linked back, while B and A change it. Every path in
// it is relative, so that a copy of the folder (cp -a) is a world of its
// own.
class LinkedReturnWorld {
 public:
  explicit LinkedReturnWorld(fs::path root) : root_(std::move(root)) {}

  // A world of its own at `root`, copied from this one.
  LinkedReturnWorld copy_to(const fs::path& root) {
    EXPECT_EQ(testing::run_shell("cp -a " + sh_quote(root_) + " " + sh_quote(root)), 0);
    return LinkedReturnWorld(root);
  }

  std::string git(const std::string& args, const fs::path& dir) {
    return shell_output("git -C " + sh_quote(dir) + " " + args + " 2>&1");
  }

  // Syncs `clone`; every copy its answer names is noted.
  SyncOutcome sync(const fs::path& clone, const std::string& message) {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(clone, message);
    log += ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    for (const std::string& path : testing::world_lines(testing::named_copies(outcome)))
      named.insert(path);
    return outcome.ok() ? *outcome : SyncOutcome{};
  }

  // Up to the folder's return: A's change of a note below it waits.
  void make() {
    ASSERT_EQ(testing::run_shell("git init -q --bare -b main " + sh_quote(origin)), 0);
    for (const fs::path& clone : {a, b}) {
      ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(clone)), 0);
      ASSERT_TRUE(create_layout(clone).ok());
      git("remote add origin ../origin.git", clone);
      testing::write_repo_config(clone, "remote = \"../origin.git\"\nbranch = \"main\"\n");
    }
    write_file(a / "notes/work/w1.md", "# W1\n\nfirst\n");
    write_file(a / "notes/work/w2.md", "# W2\n\nsecond\n");
    ASSERT_TRUE(sync(a, "base").pushed) << log;
    ASSERT_TRUE(sync(b, "init: penlore").pushed) << log;

    fs::create_directories(elsewhere.parent_path());
    fs::rename(a / "notes/work", elsewhere);
    fs::create_symlink("../../drive/work", a / "notes/work");
    write_file(elsewhere / "w2.md", "# W2\n\nsecond\nA-while-linked\n");
    write_file(elsewhere / "a-new.md", "# A new\n\nA-new-while-linked\n");
    ASSERT_TRUE(sync(a, "a-linked").pushed) << log;

    write_file(b / "notes/work/w1.md", "# W1\n\nfirst\nB-in-w1\n");
    write_file(b / "notes/work/w2.md", "# W2\n\nsecond\nB-edit\n");
    write_file(b / "notes/work/b-new.md", "# B new\n\nB-new-note\n");
    ASSERT_TRUE(sync(b, "b-change").pushed) << log;
    ASSERT_TRUE(sync(a, "a-takes").pushed) << log;
    ASSERT_EQ(read_file(elsewhere / "w1.md"), "# W1\n\nfirst\n");
  }

  void bring_folder_back() {
    fs::remove(a / "notes/work");
    fs::rename(elsewhere, a / "notes/work");
  }

  // A's sync in a child process killed before its write number `kill_at`
  // (0: never); the number of writes it started.
  int killed_sync(int kill_at) {
    const fs::path count = root_ / "writes";
    const pid_t child = ::fork();
    if (child == 0) {
      g_count_file = count.c_str();
      g_kill_at = kill_at;
      set_working_tree_move_hook(count_and_maybe_die);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      const std::string copies = testing::named_copies(commit_and_sync(a, "a-back"));
      (void)write_whole_file(testing::cut_sync_answer_file(root_), copies, 0644, false);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (fs::exists(testing::cut_sync_answer_file(root_))) {
      for (const std::string& path :
           testing::world_lines(read_file(testing::cut_sync_answer_file(root_)))) {
        named.insert(path);
      }
    }
    return std::atoi(read_file(count).c_str());
  }

  // After the return: an ordinary write and a sync on A, then on B, and A
  // syncs again; every way in which something was lost, empty when nothing
  // was.
  std::vector<std::string> losses() {
    std::vector<std::string> lost;
    write_file(a / "notes/manual/a-later.md", "# A later\n\nA-after\n");
    if (!sync(a, "a-later").pushed) lost.push_back("no push from A");
    write_file(b / "notes/manual/b-later.md", "# B later\n\nB-after\n");
    if (!sync(b, "b-later").pushed) lost.push_back("no push from B");
    if (!sync(a, "a-again").pushed) lost.push_back("no push from A again");
    const std::string tip = git("rev-parse main", origin);
    for (const fs::path& clone : {a, b}) {
      if (git("rev-parse HEAD", clone) != tip)
        lost.push_back(clone.string() + " is not at the tip");
      if (git("status --porcelain", clone) != "") {
        lost.push_back(clone.string() + " has changes: " + git("status --porcelain", clone));
      }
    }
    for (const std::string& line : kLinkedTypedLines) {
      if (git("grep -l -F " + sh_quote(line) + " main", origin).empty())
        lost.push_back("the remote lost " + line);
      for (const fs::path& clone : {a, b}) {
        if (shell_output("grep -r -l -F " + sh_quote(line) + " " + sh_quote(clone / "notes"))
                .empty()) {
          lost.push_back(clone.string() + " lost " + line);
        }
      }
    }
    // The remote's version at the note's name, this machine's beside it.
    if (git("show main:notes/work/w2.md", origin) != "# W2\n\nsecond\nB-edit") {
      lost.push_back("notes/work/w2.md at the tip: " + git("show main:notes/work/w2.md", origin));
    }
    std::set<std::string> texts;
    for (const std::string& path :
         testing::world_lines(git("ls-tree -r --name-only main", origin))) {
      if (path.find(".conflict-") == std::string::npos) continue;
      if (!named.contains(path)) lost.push_back("no sync named " + path);
      if (!texts.insert(git("show main:" + sh_quote(path), origin)).second) {
        lost.push_back("a second copy of the same text: " + path);
      }
    }
    return lost;
  }

  fs::path root_;
  fs::path origin = root_ / "origin.git";
  fs::path a = root_ / "a";
  fs::path b = root_ / "b";
  fs::path elsewhere = root_ / "drive/work";
  std::set<std::string> named;
  std::string log;
};

class SyncEdgeWaitingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_git_identity(home.path());
    world.make();
  }
  testing::TempHome home;
  LinkedReturnWorld world{home.path() / "world"};
};

// The folder comes back after its record of waiting changes was lost:
// before a sync, or while one compares the working tree.
TEST_F(SyncEdgeWaitingTest, ALinkedFolderBackWithoutItsRecordKeepsBothVersions) {
  struct Row {
    const char* what;
    // What stands in the record's place: nothing, or these bytes.
    std::optional<std::string> damaged;
    bool while_syncing;
  };
  const std::vector<Row> rows = {
      {"record gone", std::nullopt, false},
      {"record damaged", "[{\"path\": \"notes/wo", false},
      {"record gone, back while a sync runs", std::nullopt, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    LinkedReturnWorld returned = world.copy_to(home.path() / ("row-" + std::to_string(n++)));
    const fs::path record = returned.a / ".git/penlore-waiting-writes";
    ASSERT_TRUE(fs::exists(record)) << world.log;
    fs::remove(record);
    if (row.damaged) write_file(record, *row.damaged);
    if (row.while_syncing) {
      g_on_scan = [&] { returned.bring_folder_back(); };
      set_working_tree_scan_hook(bring_back_at_scan);
    } else {
      returned.bring_folder_back();
    }
    returned.sync(returned.a, "a-back");
    set_working_tree_scan_hook(nullptr);
    ASSERT_FALSE(g_on_scan) << "the sync compared no working tree";
    if (row.damaged) {
      // Read loudly, and set aside rather than deleted.
      EXPECT_NE(returned.log.find("could not be read"), std::string::npos) << returned.log;
      EXPECT_EQ(shell_output("cat " + sh_quote(record.string()) + ".unreadable-*"), *row.damaged);
    }
    EXPECT_EQ(returned.losses(), std::vector<std::string>()) << row.what << "\n" << returned.log;
  }
}

// The sync that writes the waiting changes back is killed before each of
// its writes in turn (the writes shard, shard + kWriteShards, ...); the
// next sync finishes and names what it kept.
constexpr int kWriteShards = 2;

class SyncEdgeWaitingKillTest : public SyncEdgeWaitingTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(SyncEdgeWaitingKillTest, AWriteBackKilledAtAnyWriteLosesAndDoublesNothing) {
  // One write-back uncut tells how many writes it makes (and is a row too).
  LinkedReturnWorld uncut = world.copy_to(home.path() / "uncut");
  uncut.bring_folder_back();
  const int writes = uncut.killed_sync(0);
  // A copy and the three changes at least: else the table tries too little.
  ASSERT_GE(writes, 4) << "the write-back made only " << writes << " writes";
  if (GetParam() == 0) {
    EXPECT_EQ(uncut.losses(), std::vector<std::string>()) << uncut.log;
  }

  for (int kill_at = 1 + GetParam(); kill_at <= writes; kill_at += kWriteShards) {
    LinkedReturnWorld killed = world.copy_to(home.path() / ("killed-" + std::to_string(kill_at)));
    killed.bring_folder_back();
    killed.killed_sync(kill_at);
    EXPECT_EQ(killed.losses(), std::vector<std::string>())
        << "killed at write " << kill_at << " of " << writes << "\n"
        << killed.log;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SyncEdgeWaitingKillTest, ::testing::Range(0, kWriteShards));

}  // namespace
}  // namespace penlore
