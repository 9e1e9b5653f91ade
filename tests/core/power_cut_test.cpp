// A power cut in the middle of a sync, or right after it said it was done,
// never leaves a repository the next sync cannot use. Machine B's data
// folder lives on an ext4 file system of its own (a loop device, in a
// mount namespace of this test's own, so that a test that dies leaves no
// mount), mounted with a journal interval longer than any case: what B's
// sync did not flush is not on the disk when the power goes. The cut is
// ext4's shutdown, which writes nothing more, made while B's sync is held
// still at a named point: right before or right after one of its git runs,
// right before one of the writes of its working tree or of the index's
// rebuild, or once it has answered: at once, or once the journal has been
// committed as ext4 does every few seconds, with the names and sizes it
// holds but none of the data still waiting in memory (the power going a
// little after the answer). The file system is then mounted again
// and B, then A, sync: both must work, and every line typed on either
// machine must be on both and on the remote (conflict_world.h). A and the
// remote stand on the ordinary disk: the cut is B's alone. Needs root and a
// loop device; skipped with its reason elsewhere.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "conflict_world.h"
#include "git_fixtures.h"
#include "sync/working_tree/working_tree_move.h"
#include "temp_home.h"
#include "utils/text_file.h"
#include "utils/unique_fd.h"
#include "world_template.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// ext4's shutdown request, and its flag that drops what the journal holds.
constexpr unsigned long kExt4Shutdown = 0x8004587d;
constexpr uint32_t kNoLogFlush = 2;

// B's world: what the machines did before B's sync, and what they typed.
struct CutWorld {
  const char* name;
  std::function<bool(const fs::path& root)> make;
  std::vector<std::string> typed;
};

bool synced(const fs::path& clone, const std::string& message = "note: sync") {
  auto outcome = commit_and_sync(clone, message);
  return outcome.ok() && outcome->pushed;
}

// Both machines in step at one note, then `then`.
std::function<bool(const fs::path&)> in_step_then(std::function<void(const fs::path&)> then) {
  return [then](const fs::path& root) {
    if (!testing::make_world_machines(root)) return false;
    testing::write_file(root / "a/notes/manual/base.md", "# Base\n\nbase line\n");
    if (!synced(root / "a") || !synced(root / "b", "init: penlore")) return false;
    then(root);
    return true;
  };
}

const std::vector<CutWorld>& cut_worlds() {
  static const std::vector<CutWorld> worlds = {
      {"conflicting", testing::make_conflict_world, testing::kWorldTypedLines},
      {"pull",
       in_step_then([](const fs::path& root) {
         testing::write_file(root / "a/notes/d1/d2/d3/pulled.md", "# Pulled\n\nA-pulled-note\n");
         (void)synced(root / "a");
       }),
       {"base line", "A-pulled-note"}},
      {"commit",
       in_step_then([](const fs::path& root) {
         testing::write_file(root / "b/notes/manual/typed.md", "# Typed\n\nB-typed-note\n");
       }),
       {"base line", "B-typed-note"}},
      // Enough new notes for the commit to write its objects as one pack.
      {"many",
       in_step_then([](const fs::path& root) {
         for (int i = 0; i < 120; ++i) {
           testing::write_file(root / "b/notes/many" / ("note-" + std::to_string(i) + ".md"),
                               "# Note\n\nB-many-" + std::string(i == 0 ? "first" : "other") +
                                   "\n");
         }
         testing::write_file(root / "b/notes/many/last.md", "# Last\n\nB-many-last\n");
       }),
       {"base line", "B-many-first", "B-many-last"}},
      // What a power cut while git wrote the index leaves of it.
      {"rebuild",
       in_step_then([](const fs::path& root) {
         testing::write_file(root / "b/notes/manual/typed.md", "# Typed\n\nB-after-rebuild\n");
         testing::write_file(root / "b/.git/index", "");
       }),
       {"base line", "B-after-rebuild"}},
  };
  return worlds;
}

// Where B's sync is held for the cut: at git run n (before it or once it
// has ended), at write n of its working tree or of the index's rebuild, or
// once it has answered (point 1: at once; point 2: after a commit of the
// journal).
enum class Cut { before_git, after_git, at_write, at_end };
constexpr int kEndPoints = 2;

const char* cut_name(Cut cut) {
  switch (cut) {
    case Cut::before_git: return "before";
    case Cut::after_git: return "after";
    case Cut::at_write: return "write";
    case Cut::at_end: return "end";
  }
  return "";
}

// A `git` first on PATH that counts its runs and holds the sync still
// (SIGSTOP) right before run $CUT_AT, or right after it; it leaves the
// cut file system first, so that nothing of it keeps the disk busy.
constexpr const char* kWrapper = R"(#!/bin/sh
n=$(( $(cat "$COUNT_FILE" 2>/dev/null || echo 0) + 1 ))
echo $n > "$COUNT_FILE"
echo "$n: git $*" >> "$COUNT_FILE.runs"
if [ "$n" = "$CUT_AT" ]; then
  case "$CUT_MODE" in
    before) cd /; kill -STOP $PPID; exit 1 ;;
    after) "$REAL_GIT" "$@"; rc=$?; cd /; kill -STOP $PPID; exit $rc ;;
  esac
fi
exec "$REAL_GIT" "$@"
)";

int g_writes = 0;
int g_hold_at_write = 0;
const char* g_writes_file = nullptr;

// A new folder for the image: in memory where the machine has a
// shared-memory folder, so that the image's own flushes cost nothing while
// ext4 on it keeps its rules; else in the test's home.
fs::path image_folder(const fs::path& home) {
  std::string shared = "/dev/shm/penlore-power-cut-XXXXXX";
  if (::mkdtemp(shared.data())) return shared;
  fs::create_directories(home / "image");
  return home / "image";
}

// The points of one cut of one world, shard, shard + shards, ...: each
// case its own process, run side by side.
struct CutCase {
  size_t world;
  Cut cut;
  int shard = 0;
  int shards = 1;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << cut_worlds()[c.world].name << ", cut " << cut_name(c.cut) << ", points " << c.shard + 1
       << ", " << c.shard + 1 + c.shards << ", ...";
}

class PowerCutTest : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a loop device is mounted only by root";
    // Mounts made from here on are this test's alone, gone with it.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
    }
    if (shell_output("command -v mkfs.ext4").empty()) GTEST_SKIP() << "no mkfs.ext4 here";
    testing::write_git_identity(home.path());
    real_git = shell_output("command -v git");
    testing::write_file(home.path() / "bin/git", kWrapper);
    ::chmod((home.path() / "bin/git").c_str(), 0755);
    fs::create_directories(disk);
    if (const std::string made = make_image(); !made.empty()) {
      GTEST_SKIP() << "no ext4 image: " << made;
    }
    const std::string mounted = mount_disk();
    if (!mounted.empty()) GTEST_SKIP() << "no loop device to mount an image on: " << mounted;
    ASSERT_EQ(::umount(disk.c_str()), 0) << std::strerror(errno);
  }

  void TearDown() override {
    (void)::umount(disk.c_str());
    std::error_code ec;
    fs::remove_all(image_dir, ec);
  }

  // A new file system in the image, made once and copied for each cut;
  // empty, or mkfs's complaint.
  std::string make_image() {
    const std::string made_once = (image_dir / "empty.img").string();
    if (!fs::exists(made_once)) {
      const std::string said = shell_output("truncate -s 64M " + sh_quote(made_once) +
                                            " && mkfs.ext4 -q -F " + sh_quote(made_once) +
                                            " 2>&1 && echo made");
      if (said.find("made") == std::string::npos) return said;
    }
    return shell_output("cp --sparse=always " + sh_quote(made_once) + " " + sh_quote(image) +
                        " 2>&1");
  }

  // Mounts the image at `disk`, its journal written only when a flush asks
  // for it; empty, or mount's complaint.
  std::string mount_disk() {
    const std::string said = shell_output("mount -o loop,commit=3600 " + sh_quote(image) + " " +
                                          sh_quote(disk) + " 2>&1 && echo mounted");
    return said.find("mounted") != std::string::npos ? "" : said;
  }

  // Unmounts `disk`, waiting for the processes of a held sync to let go.
  void unmount_disk() {
    for (int tries = 0; ::umount(disk.c_str()) != 0; ++tries) {
      ASSERT_EQ(errno, EBUSY) << std::strerror(errno);
      ASSERT_LT(tries, 3000) << "the cut file system stays busy";
      ::usleep(1000);
    }
  }

  // The world as B's sync finds it: A and the remote under `outside`, B on
  // the image, which holds links to them where B's remote and the check
  // look for them.
  void lay_out_world(const fs::path& world) {
    ASSERT_EQ(testing::run_shell("rm -rf " + sh_quote(outside) + " && mkdir " + sh_quote(outside) +
                                 " && cp -a " + sh_quote(world / "a") + " " +
                                 sh_quote(world / "origin.git") + " " + sh_quote(outside)),
              0);
    ASSERT_EQ(make_image(), "");
    ASSERT_EQ(mount_disk(), "");
    ASSERT_EQ(testing::run_shell("cp -a " + sh_quote(world / "b") + " " + sh_quote(disk)), 0);
    for (const char* name : {"a", "origin.git", "cut-sync-named"}) {
      fs::create_symlink(outside / name, disk / name);
    }
    // Where the cut starts from is on the disk.
    UniqueFd root(::open(disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::syncfs(root.get()), 0);
  }

  // B's sync in a child process, held at step `at` of `cut` (0: never) and
  // the power cut there; the number of steps of that kind it made.
  int cut_sync(Cut cut, int at) {
    const fs::path count = home.path() / "steps";
    fs::remove(count);
    fs::remove(count.string() + ".runs");
    const pid_t child = ::fork();
    if (child == 0) {
      if (cut == Cut::at_write) {
        g_writes_file = count.c_str();
        g_hold_at_write = at;
        set_working_tree_move_hook([] {
          (void)write_whole_file(g_writes_file, std::to_string(++g_writes), 0644, false);
          if (g_writes == g_hold_at_write) ::raise(SIGSTOP);
        });
      }
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      setenv("PATH", ((home.path() / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
      setenv("COUNT_FILE", count.c_str(), 1);
      setenv("CUT_AT", std::to_string(cut == Cut::at_write ? 0 : at).c_str(), 1);
      setenv("CUT_MODE", cut_name(cut), 1);
      setenv("REAL_GIT", real_git.c_str(), 1);
      const std::string named = testing::named_copies(commit_and_sync(disk / "b", "b-side"));
      (void)write_whole_file(testing::cut_sync_answer_file(outside), named, 0644, false);
      if (cut == Cut::at_end && at > 0) ::raise(SIGSTOP);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      UniqueFd root(::open(disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (cut == Cut::at_end && at == 2) commit_journal();
      uint32_t flags = kNoLogFlush;
      EXPECT_EQ(::ioctl(root.get(), kExt4Shutdown, &flags), 0) << std::strerror(errno);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      cut_made = true;
    }
    return std::atoi(shell_output("cat " + sh_quote(count) + " 2>/dev/null").c_str());
  }

  // What ext4's periodic commit does: the flush of one file of its own
  // commits the journal, every name and size in it, and writes no data
  // still waiting in memory for blocks.
  void commit_journal() {
    const fs::path tick = disk / "journal-tick";
    UniqueFd file(::open(tick.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.get() >= 0 && ::write(file.get(), "t", 1) == 1) << std::strerror(errno);
    ASSERT_EQ(::fsync(file.get()), 0) << std::strerror(errno);
  }

  testing::TempHome home;
  std::string real_git;
  // In memory where the machine has a shared-memory folder: the image's
  // own flushes then cost nothing, while ext4 on it keeps its rules.
  fs::path image_dir = image_folder(home.path());
  fs::path image = image_dir / "b.img";
  fs::path disk = home.path() / "disk";
  // A, the remote and the world they start from stand beside the image,
  // in memory where the image is: their flushes cost nothing either.
  fs::path outside = image_dir / "outside";
  bool cut_made = false;
};

TEST_P(PowerCutTest, TheNextSyncWorksAndKeepsEveryLine) {
  const CutWorld& world = cut_worlds()[GetParam().world];
  const Cut cut = GetParam().cut;
  const fs::path made = image_dir / "world";
  ::testing::internal::CaptureStderr();
  const bool world_made = testing::copy_of_world_template(world.name, world.make, made);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(world_made) << log;

  // One sync uncut tells how many steps of the kind it makes.
  lay_out_world(made);
  const int steps = cut == Cut::at_end ? kEndPoints : cut_sync(cut, 0);
  unmount_disk();
  ASSERT_GT(steps, 0) << "the sync made no step of the kind";

  for (int at = 1 + GetParam().shard; at <= steps; at += GetParam().shards) {
    lay_out_world(made);
    cut_made = false;
    cut_sync(cut, at);
    // A sync may make a step fewer than the one that counted them (a
    // write git's status found needless): the cut has no point left.
    if (!cut_made) {
      unmount_disk();
      break;
    }
    unmount_disk();
    ASSERT_EQ(mount_disk(), "");
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> losses = testing::world_losses(disk, world.typed);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(losses, std::vector<std::string>())
        << world.name << ", cut " << cut_name(cut) << " " << at << " of " << steps << "\n"
        << testing::read_file(home.path() / "steps.runs") << log;
    unmount_disk();
    if (HasFailure()) return;
  }
}

std::vector<CutCase> cut_cases() {
  std::vector<CutCase> cases;
  for (size_t world = 0; world < cut_worlds().size(); ++world) {
    for (Cut cut : {Cut::before_git, Cut::after_git, Cut::at_write, Cut::at_end}) {
      // The conflicting sync makes some fifteen git runs and some forty
      // writes of its working tree: its points are spread over three cases.
      const int shards = world == 0 && cut != Cut::at_end ? 3 : 1;
      for (int shard = 0; shard < shards; ++shard) cases.push_back({world, cut, shard, shards});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cuts, PowerCutTest, ::testing::ValuesIn(cut_cases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                           return std::string(cut_worlds()[info.param.world].name) + "_" +
                                  cut_name(info.param.cut) + std::to_string(info.param.shard);
                         });

// Each world the cuts start from, copied from the template this build made
// of it, is the world its steps make fresh: the same files, modes, refs,
// trees, history, config and index, and no path of its own folder in it.
TEST(PowerCutWorldsTest, ACopyOfEachWorldsTemplateIsTheWorldMadeFresh) {
  testing::TempHome home;
  testing::write_git_identity(home.path());
  for (const CutWorld& world : cut_worlds()) {
    const fs::path fresh = home.path() / "fresh" / world.name;
    const fs::path copy = home.path() / "copy" / world.name;
    ::testing::internal::CaptureStderr();
    const bool made = world.make(fresh);
    const bool copied = testing::copy_of_world_template(world.name, world.make, copy);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made && copied) << world.name << "\n" << log;
    EXPECT_EQ(testing::world_differences(fresh, copy), std::vector<std::string>()) << world.name;
  }
}

}  // namespace
}  // namespace penlore
