// Paths at the edges of what a data folder holds, tried on two machines and
// their bare remote: a path the sync cannot carry is named by the answers of
// the machine that holds it, with its cause and what to do (path_kinds.h),
// and stops nothing. After each case both machines sync until they agree,
// then each makes one ordinary write; the check is the same for every case:
// - every line typed on either machine is on both and on the remote, or
//   kept on one of them (or on the remote) where the last answer of the
//   machine that lacks it names the path that stands in its way;
// - no machine is stuck: every sync pushed, none was postponed or refused,
//   each machine's next write reached the remote, both stand at its tip;
// - every conflict copy on the remote was named by the sync that kept it,
//   or by the next one where that sync was killed, and no two hold the same
//   text;
// - no path of a machine (its home folder) reached the remote.
// One row per case: what the users did, the lines they typed, what must be
// named, and what the user then does to end it (the row's way out), after
// which the next ordinary write of each machine must reach the remote.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "killed_at_write.h"
#include "sync/commit_sync.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/remote/remote_history.h"
#include "sync/working_tree/waiting_writes.h"
#include "sync/working_tree/working_tree_move.h"
#include "sync/working_tree/working_tree_scan.h"
#include "answered_machines.h"
#include "utils/home.h"
#include "utils/path_text.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

using EdgeWorld = testing::AnsweredMachines;
using testing::files_holding;
using testing::NamedPath;

struct EdgeCase {
  std::string name;
  // What the users did, syncs included, from two machines in step.
  std::function<void(EdgeWorld&)> act;
  std::vector<std::string> typed;
  std::vector<NamedPath> named;
  // What the user does once the paths are named, so that they sync; none
  // where nothing needs doing.
  std::function<void(EdgeWorld&)> way_out = nullptr;
};

// Every way in which the world broke a promise of the header; empty when
// it kept them all.
std::vector<std::string> broken_promises(EdgeWorld& w, const EdgeCase& c) {
  testing::sync_until_agreed_and_write(w, c.way_out);
  std::vector<std::string> broken = testing::broken_sync_promises(w, c.typed, c.named);
  const fs::path origin = w.world.origin;

  std::set<std::string> copies;
  std::set<std::string> copied_texts;
  for (const auto& [machine, answers] : w.answers) {
    for (const SyncOutcome& answer : answers) {
      for (KeptKind kind : {KeptKind::local_copy, KeptKind::other_copy}) {
        for (const std::string& path : answer.kept.paths(kind)) copies.insert(path);
      }
    }
  }
  // "<mode> <type> <id>\t<path>", NUL-ended so that a name git would quote
  // (one not in UTF-8) is compared by its bytes.
  std::istringstream tracked(w.world.git("ls-tree -r -z main", origin));
  for (std::string line; std::getline(tracked, line, '\0');) {
    const std::string path = line.substr(line.find('\t') + 1);
    if (path.find(".conflict-") != std::string::npos) {
      const std::string text = w.world.git("cat-file -p " + line.substr(12, 40), origin);
      if (!copies.contains(path)) broken.push_back("no answer named the copy " + path);
      if (!copied_texts.insert(text).second) broken.push_back("a second copy of a text: " + path);
    }
  }
  return broken;
}

// A folder moved elsewhere inside the data folder, a link left at its old
// place, and a line typed there: `mv notes/work notes/archive/work && ln -s
// archive/work notes/work`.
void move_work_behind_a_link(EdgeWorld& w) {
  const fs::path a = w.clone("a");
  fs::create_directories(a / "notes/archive");
  fs::rename(a / "notes/work", a / "notes/archive/work");
  fs::create_directory_symlink("archive/work", a / "notes/work");
  w.append("a", "notes/archive/work/w1.md", "A-in-archived");
}

using testing::drive_of;
using testing::kLinkedOutTyped;
using testing::link_work_out_while_b_edits_it;

void bring_work_back(EdgeWorld& w) {
  fs::remove(w.clone("a") / "notes/work");
  fs::rename(drive_of(w), w.clone("a") / "notes/work");
}

fs::path waiting_record_of_a(EdgeWorld& w) { return w.clone("a") / ".git" / kWaitingWritesFile; }

// What happens when the sync compares the working tree (once).
std::function<void()> g_at_scan;
void run_at_scan() {
  if (g_at_scan) std::exchange(g_at_scan, nullptr)();
}

// The writes of the write-back of the linked-out case (waiting_writes.h):
// its record, the copy of A's w2, the three changes, the index's marks, its
// record again.
constexpr int kWriteBackWrites = 7;

// A sync of `machine` in a child process, killed before its write number
// `kill_at` (0: never); its answer, when it lived to give one, is the
// machine's. The number of writes it started.
int killed_sync(EdgeWorld& w, const std::string& machine, int kill_at) {
  const fs::path writes = w.home() / "writes";
  const fs::path answered = w.home() / "answered";
  const pid_t child = ::fork();
  if (child == 0) {
    testing::count_move_writes(writes.c_str(), kill_at);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    auto outcome = commit_and_sync(w.clone(machine), "note: a sync");
    std::string told = outcome.ok() && outcome->pushed ? "pushed\n" : "not pushed\n";
    for (const std::string& path :
         outcome.ok() ? outcome->kept.paths(KeptKind::local_copy) : std::vector<std::string>()) {
      told += path + "\n";
    }
    (void)write_whole_file(answered, told, 0644, false);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (fs::exists(answered)) {
    std::istringstream told(testing::read_file(answered));
    SyncOutcome answer;
    std::string line;
    std::getline(told, line);
    answer.pushed = line == "pushed";
    while (std::getline(told, line)) answer.kept.add(KeptKind::local_copy, line);
    w.answers[machine].push_back(std::move(answer));
  }
  return std::atoi(testing::read_file(writes).c_str());
}

// A write-back of the linked-out case killed before its write `kill_at`,
// one row per write; 0: a write-back that is not killed, which makes as
// many writes as there are rows.
EdgeCase write_back_killed_at(int kill_at) {
  return {kill_at == 0
              ? "a write-back of waiting changes not killed"
              : "a write-back of waiting changes killed at write " + std::to_string(kill_at),
          [kill_at](EdgeWorld& w) {
            link_work_out_while_b_edits_it(w);
            bring_work_back(w);
            const int writes = killed_sync(w, "a", kill_at);
            if (kill_at == 0) {
              EXPECT_EQ(writes, kWriteBackWrites) << "one row per write";
            }
          },
          kLinkedOutTyped,
          {}};
}

// "notes/café.md" as Latin-1 wrote it: a name that is not UTF-8.
const std::string kLatin1Note = std::string("notes/caf") + '\xE9' + ".md";

// One line of the note `rel` changed on both machines, A first (`A-<tag>`,
// `B-<tag>`); B's sync keeps its version as a copy beside the note.
void change_one_line_on_both(EdgeWorld& w, const std::string& rel, const std::string& tag) {
  write_file(w.clone("a") / rel, "# Note\n\nshared line\n");
  w.sync("a");
  w.sync("b");
  write_file(w.clone("a") / rel, "# Note\n\nshared line A-" + tag + "\n");
  w.sync("a");
  write_file(w.clone("b") / rel, "# Note\n\nshared line B-" + tag + "\n");
}

// The note of Latin-1's name changed on both: its copy is named as text.
void change_one_line_of_a_latin1_note_on_both(EdgeWorld& w) {
  change_one_line_on_both(w, kLatin1Note, "latin1");
}

// A note name of `bytes` bytes, ".md" included: CJK characters of three
// bytes each, as many as fit, then 'x's.
std::string name_of_bytes(size_t bytes) {
  std::string name;
  while (name.size() + 3 + 3 <= bytes) name += "\xE7\xAC\x94";  // 笔
  name.append(bytes - 3 - name.size(), 'x');
  return name + ".md";
}

// A third clone of the remote (`c`), driven by plain git.
fs::path third_clone(EdgeWorld& w) {
  const fs::path c = w.home() / "c";
  w.shell("git clone -q " + sh_quote(w.world.origin) + " " + sh_quote(c));
  return c;
}

// The third clone commits notes/proj, a folder that is a repository of its
// own, with a hand `git add -A` (a submodule entry, no .gitmodules) and a
// note beside it; B writes a note into notes/proj.
void push_a_submodule_entry_from_a_third_clone(EdgeWorld& w) {
  const fs::path c = third_clone(w);
  const std::string proj = sh_quote(c / "notes/proj");
  write_file(c / "notes/proj/inner.md", "# Inner\n\ninner-line\n");
  write_file(c / "notes/manual/c-note.md", "# C\n\nC-beside-submodule\n");
  w.shell("git -C " + proj + " init -q && git -C " + proj + " add -A && git -C " + proj +
          " commit -qm inner && git -C " + sh_quote(c) + " add -A 2>/dev/null && git -C " +
          sh_quote(c) + " commit -qm 'plain git: a folder of its own' && git -C " + sh_quote(c) +
          " push -q origin main");
  w.sync("a");
  w.sync("b");
  write_file(w.clone("b") / "notes/proj/b-below.md", "# B below\n\nB-below-submodule\n");
}

// notes/<300 bytes> as another machine whose file system holds it committed
// it (here by plain git's plumbing), with a note beside it.
const std::string kTooLongNote = "notes/" + name_of_bytes(300);

void push_a_name_too_long_from_a_third_clone(EdgeWorld& w) {
  const fs::path c = third_clone(w);
  write_file(c / "notes/manual/c-note.md", "# C\n\nC-beside-long-name\n");
  w.shell("cd " + sh_quote(c) + " && git add -A && id=$(printf '# Long\\n\\nlong-name-line\\n' "
          "| git hash-object -w --stdin) && git update-index --add --cacheinfo 100644,$id," +
          sh_quote(kTooLongNote) + " && git commit -qm 'a long name' && git push -q origin main");
  w.sync("a");
  w.sync("b");
}

// The third clone gives the note a name this file system holds.
void rename_the_too_long_note(EdgeWorld& w) {
  const fs::path c = w.home() / "c";
  w.shell("cd " + sh_quote(c) + " && id=$(git rev-parse HEAD:" + sh_quote(kTooLongNote) +
          ") && git rm -q --cached " + sh_quote(kTooLongNote) +
          " && git update-index --add --cacheinfo 100644,$id,notes/shorter.md && git commit -qm "
          "renamed && git push -q origin main");
}

const EdgeCase kEdgeCases[] = {
    {"a folder that is a Git repository of its own",
     [](EdgeWorld& w) {
       const fs::path vault = w.clone("a") / "notes/vault";
       write_file(vault / "kept.md", "# Kept\n\nvault-line\n");
       w.shell("git -C " + sh_quote(vault) + " init -q && git -C " + sh_quote(vault) +
               " add -A && git -C " + sh_quote(vault) + " commit -qm vault");
       w.append("a", "notes/manual/other.md", "A-beside-vault");
       w.sync("a");
     },
     {"vault-line", "A-beside-vault"},
     {{"a", "notes/vault", PathKind::own_repository, {"vault-line"}}}},

    {"a note that is a link to a file outside",
     [](EdgeWorld& w) {
       const fs::path kept = w.home() / "elsewhere/kept.md";
       write_file(kept, "# Kept\n\noutside-line\n");
       fs::create_symlink(kept, w.clone("a") / "notes/linked.md");
       w.append("a", "notes/manual/other.md", "A-beside-link");
       w.sync("a");
       // An edit through the link.
       write_file(kept, testing::read_file(kept) + "outside-edit\n");
       w.sync("a");
     },
     {"outside-line", "outside-edit", "A-beside-link"},
     {{"a", "notes/linked.md", PathKind::link_to_file_outside, {"outside-line", "outside-edit"}}}},

    {"a link to a file outside where the other machine writes a note",
     [](EdgeWorld& w) {
       const fs::path kept = w.home() / "elsewhere/kept.md";
       write_file(kept, "# Kept\n\noutside-line\n");
       fs::create_symlink(kept, w.clone("a") / "notes/linked.md");
       w.sync("a");
       write_file(w.clone("b") / "notes/linked.md", "# Linked\n\nB-at-the-link's-name\n");
       w.sync("b");
     },
     {"outside-line", "B-at-the-link's-name"},
     {{"a", "notes/linked.md", PathKind::link_to_file_outside,
       {"outside-line", "B-at-the-link's-name"}}}},

    {"a folder moved inside behind a link, the other machine unchanged",
     [](EdgeWorld& w) {
       move_work_behind_a_link(w);
       w.sync("a");
     },
     {"w1-line", "w2-line", "A-in-archived"},
     {}},

    {"a folder moved inside behind a link, the other machine changed it",
     [](EdgeWorld& w) {
       move_work_behind_a_link(w);
       w.sync("a");
       w.append("b", "notes/work/w1.md", "B-in-work");
       write_file(w.clone("b") / "notes/work/b-new.md", "# B new\n\nB-new-in-work\n");
     },
     {"w1-line", "w2-line", "A-in-archived", "B-in-work", "B-new-in-work"},
     {}},

    {"a folder moved inside behind a link, the other machine wrote in it first",
     [](EdgeWorld& w) {
       w.append("b", "notes/work/w2.md", "B-in-work-first");
       write_file(w.clone("b") / "notes/work/b-first.md", "# B first\n\nB-new-first\n");
       w.sync("b");
       move_work_behind_a_link(w);
       w.sync("a");
     },
     {"w1-line", "w2-line", "A-in-archived", "B-in-work-first", "B-new-first"},
     {}},

    {"a folder linked from outside back without its record of waiting changes",
     [](EdgeWorld& w) {
       link_work_out_while_b_edits_it(w);
       fs::remove(waiting_record_of_a(w));
       bring_work_back(w);
     },
     kLinkedOutTyped,
     {}},

    {"a folder linked from outside back with its record of waiting changes damaged",
     [](EdgeWorld& w) {
       link_work_out_while_b_edits_it(w);
       const std::string damaged = "[{\"path\": \"notes/wo";
       write_file(waiting_record_of_a(w), damaged);
       bring_work_back(w);
       w.sync("a");
       // Read loudly and set aside, never deleted.
       EXPECT_NE(w.world.log.find("could not be read"), std::string::npos);
       EXPECT_EQ(shell_output("cat " + sh_quote(waiting_record_of_a(w).string()) + ".unreadable-*"),
                 damaged);
     },
     kLinkedOutTyped,
     {}},

    {"a folder linked from outside back while a sync runs, without its record",
     [](EdgeWorld& w) {
       link_work_out_while_b_edits_it(w);
       fs::remove(waiting_record_of_a(w));
       g_at_scan = [&w] { bring_work_back(w); };
       set_working_tree_scan_hook(run_at_scan);
       w.sync("a");
       set_working_tree_scan_hook(nullptr);
       EXPECT_FALSE(g_at_scan) << "the sync compared no working tree";
     },
     kLinkedOutTyped,
     {}},

    {"a note whose name is not UTF-8, one line changed on both machines",
     [](EdgeWorld& w) {
       change_one_line_of_a_latin1_note_on_both(w);
       const SyncOutcome kept = w.sync("b");
       const std::vector<std::string> copies = kept.kept.paths(KeptKind::local_copy);
       ASSERT_EQ(copies.size(), 1u) << conflict_summary(kept.kept);
       EXPECT_NE(testing::read_file(w.clone("b") / copies[0]).find("B-latin1"), std::string::npos);
       EXPECT_EQ(conflict_summary(kept.kept),
                 "kept 1 local version as a conflict copy: " + shown_text(copies[0]));
       EXPECT_EQ(shown_text(copies[0]).rfind("notes/caf\\xE9.conflict-", 0), 0u);
     },
     {"A-latin1", "B-latin1"},
     {}},

    {"a note whose name is not UTF-8, one line changed on both, the sync ended before it told",
     [](EdgeWorld& w) {
       change_one_line_of_a_latin1_note_on_both(w);
       // B's sync in a process that ends as soon as it has pushed: the copy
       // is named by the next sync from the move's record, by its bytes.
       const pid_t child = ::fork();
       ASSERT_GE(child, 0);
       if (child == 0) {
         auto outcome = commit_and_sync(w.clone("b"), "note: a sync");
         ::_exit(outcome && outcome->pushed ? 0 : 1);
       }
       int status = 0;
       ASSERT_EQ(::waitpid(child, &status, 0), child);
       ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
       ASSERT_TRUE(fs::exists(w.clone("b") / ".git" / kMoveRecordFile));
     },
     {"A-latin1", "B-latin1"},
     {}},

    {"a note whose name is not UTF-8, deleted on one machine and edited on the other",
     [](EdgeWorld& w) {
       write_file(w.clone("a") / kLatin1Note, "# Cafe\n\nshared line\n");
       w.sync("a");
       w.sync("b");
       fs::remove(w.clone("a") / kLatin1Note);
       w.sync("a");
       w.append("b", kLatin1Note, "B-latin1");
       EXPECT_EQ(conflict_summary(w.sync("b").kept),
                 "kept notes/caf\\xE9.md, edited here and deleted on another machine");
     },
     {"B-latin1"},
     {}},

    {"a hand checkout of an older commit on A, a line typed there",
     [](EdgeWorld& w) {
       for (const char* line : {"A-before-1", "A-before-2"}) {
         w.append("a", "notes/work/w1.md", line);
         w.sync("a");
       }
       w.append("b", "notes/work/w2.md", "B-meanwhile");
       w.sync("b");
       const fs::path a = w.clone("a");
       w.shell("git -C " + sh_quote(a) + " checkout -q HEAD~2");
       const std::string head = w.world.git("rev-parse HEAD", a);
       w.append("a", "notes/manual/other.md", "A-on-no-branch");
       for (int run = 0; run < 2; ++run) {
         ::testing::internal::CaptureStderr();
         auto refused = commit_and_sync(a, "note: a sync");
         w.world.log += ::testing::internal::GetCapturedStderr();
         ASSERT_FALSE(refused.ok());
         EXPECT_EQ(refused.error(),
                   "Not synced: HEAD names no branch (a commit was checked out by hand), so "
                   "nothing was committed, pulled or pushed, and what was written here stays in "
                   "the folder. Run `git checkout main` in " +
                       home_relative_text(a) + ", then sync again.");
         EXPECT_EQ(w.world.git("rev-parse HEAD", a), head);
         EXPECT_EQ(w.world.git("status --porcelain", a), " M notes/manual/other.md");
       }
       w.shell("git -C " + sh_quote(a) + " checkout -q main");
     },
     {"A-before-1", "A-before-2", "B-meanwhile", "A-on-no-branch"},
     {}},

    {"a note whose name is 250 bytes, one line changed on both machines",
     [](EdgeWorld& w) { change_one_line_on_both(w, "notes/" + name_of_bytes(250), "250-bytes"); },
     {"A-250-bytes", "B-250-bytes"},
     {}},

    {"a note whose name is 225 bytes, one line changed on both machines",
     [](EdgeWorld& w) { change_one_line_on_both(w, "notes/" + name_of_bytes(225), "225-bytes"); },
     {"A-225-bytes", "B-225-bytes"},
     {}},

    {"a note whose name this file system cannot hold, from a third clone",
     push_a_name_too_long_from_a_third_clone,
     {"C-beside-long-name", "long-name-line"},
     {{"a", kTooLongNote, PathKind::name_too_long, {"long-name-line"}},
      {"b", kTooLongNote, PathKind::name_too_long, {"long-name-line"}}},
     rename_the_too_long_note},

    {"a submodule entry from a third clone, a note written into its folder",
     push_a_submodule_entry_from_a_third_clone,
     {"C-beside-submodule", "B-below-submodule"},
     {{"a", "notes/proj", PathKind::submodule, {}},
      {"b", "notes/proj", PathKind::submodule, {}},
      {"b", "notes/proj/b-below.md", PathKind::submodule, {}}},
     [](EdgeWorld& w) {
       // Made a plain folder as the answer says.
       w.shell("git -C " + sh_quote(w.clone("b")) + " rm -q --cached notes/proj");
     }},

    {"a file ignored here where the other machine commits a note",
     [](EdgeWorld& w) {
       const fs::path a = w.clone("a");
       write_file(a / ".git/info/exclude",
                  testing::read_file(a / ".git/info/exclude") + "notes/private*.md\n");
       write_file(a / "notes/private.md", "# Mine\n\nA-private-line\n");
       w.sync("a");
       write_file(w.clone("b") / "notes/private.md", "# Public\n\nB-public-line\n");
       w.sync("b");
       w.append("b", "notes/manual/other.md", "B-beside-private");
     },
     {"A-private-line", "B-public-line", "B-beside-private"},
     {{"a", "notes/private.md", PathKind::ignored, {"A-private-line"}}},
     [](EdgeWorld& w) {
       // Moved aside, under a name that is still ignored here.
       fs::rename(w.clone("a") / "notes/private.md", w.clone("a") / "notes/private-mine.md");
     }},
};

std::vector<EdgeCase> write_back_kills() {
  std::vector<EdgeCase> cases;
  for (int kill_at = 0; kill_at <= kWriteBackWrites; ++kill_at) {
    cases.push_back(write_back_killed_at(kill_at));
  }
  return cases;
}

void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class SyncEdgePathsTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SyncEdgePathsTest, EveryLineIsSyncedOrNamedAndNoMachineIsStuck) {
  EdgeWorld w;
  w.set_up();
  if (::testing::Test::HasFatalFailure()) return;
  GetParam().act(w);
  for (const std::string& broken : broken_promises(w, GetParam())) ADD_FAILURE() << broken;
  if (::testing::Test::HasFailure()) ADD_FAILURE() << w.world.log;
}

using testing::case_name;

INSTANTIATE_TEST_SUITE_P(EdgeCases, SyncEdgePathsTest, ::testing::ValuesIn(kEdgeCases),
                         case_name<EdgeCase>);
INSTANTIATE_TEST_SUITE_P(WriteBackKills, SyncEdgePathsTest, ::testing::ValuesIn(write_back_kills()),
                         case_name<EdgeCase>);

// A record of a move that cannot be read is said so in the log, and stops
// nothing.
TEST(SyncEdgeRecordTest, AMoveRecordThatCannotBeReadIsToldAndStopsNothing) {
  EdgeWorld w;
  w.set_up();
  if (::testing::Test::HasFatalFailure()) return;
  const fs::path record = w.clone("a") / ".git" / kMoveRecordFile;
  write_file(record, R"({"pid": 1, "kept": [{"path": 7)");
  w.append("a", "notes/manual/other.md", "A-after-damage");
  EXPECT_TRUE(w.sync("a").pushed);
  EXPECT_NE(
      w.world.log.find("The record of a sync's move (" + record.string() + ") could not be read: "),
      std::string::npos)
      << w.world.log;
}

}  // namespace
}  // namespace penlore
