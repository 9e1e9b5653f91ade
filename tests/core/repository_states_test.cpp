// The states git or a person can leave a data folder's repository in, and
// what a hand commit can bring, tried on two machines and their bare remote.
// One row per case: what the users did, the answer every sync of machine A
// gives until the user acts (none where the sync goes through), what the
// user then does as that answer says, the lines typed, and the paths the
// last answer must name. The check is the same for every row:
// - while refused, nothing is committed, pulled or pushed (a commit that
//   holds what no sync sends may stand, unpushed), and every line typed on
//   A is still in its folder;
// - after the way out, both machines sync until they agree, then each makes
//   one ordinary write; every sync pushed, none was refused or postponed,
//   each write reached the remote, and both stand at its tip with no state
//   of the table left;
// - every typed line is on both machines and on the remote, or kept on one
//   of them where the last answer of the machine that lacks it names the
//   path that holds it; no conflict marker and no path of a machine (its
//   home folder) is on the remote.
// Rows marked `as_user` run as a user whom file modes bind (not root).
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "conflict_markers_in.h"
#include "sync/commit_sync.h"
#include "sync/git/git2_handles.h"
#include "sync/git/stale_locks.h"
#include "sync/remote/remote_history.h"
#include "sync/repository_state.h"
#include "sync/working_tree/path_kinds.h"
#include "answered_machines.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

// The test process as a user whom file modes bind, while it lives: root
// reads every file whatever its mode. `folder` (the test's home) becomes
// that user's first. As any other user nothing changes.
class ModesBind {
 public:
  explicit ModesBind(const fs::path& folder) {
    if (::geteuid() != 0) return;
    constexpr uid_t kNobody = 65534;
    EXPECT_EQ(testing::run_shell("chown -R " + std::to_string(kNobody) + ":" +
                                 std::to_string(kNobody) + " " + sh_quote(folder)),
              0);
    groups_.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups_.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
    dropped_ = ::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    EXPECT_TRUE(dropped_) << "could not act as user " << kNobody;
  }
  ~ModesBind() {
    if (!dropped_) return;
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
    EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
  }
  ModesBind(const ModesBind&) = delete;
  ModesBind& operator=(const ModesBind&) = delete;

 private:
  std::vector<gid_t> groups_;
  bool dropped_ = false;
};

class StateWorld : public testing::AnsweredMachines {
 public:
  void set_up() {
    testing::AnsweredMachines::set_up("repository-states", [&] {
      // The checks read as root what the rows made as another user.
      write_file(home() / ".gitconfig",
                 testing::read_file(home() / ".gitconfig") + "[safe]\n\tdirectory = *\n");
      git2_init();
      git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
      sync("a");
    });
    // What this process must do too where the world was copied.
    git2_init();
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    answers.clear();
  }

  // A shell command in A's folder.
  void in_a(const std::string& command) {
    testing::run_shell("cd " + sh_quote(world.a) + " && { " + command + "; } >/dev/null 2>&1");
  }
  std::string git_a(const std::string& args) { return world.git(args, world.a); }

  // The answer of one sync of A that must refuse: its error, or the
  // refusal of its outcome.
  std::string refused_sync_of_a() {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(world.a, "note: a sync");
    world.log += ::testing::internal::GetCapturedStderr();
    if (!outcome.ok()) return outcome.error();
    return outcome->refusal.value_or("(not refused)");
  }

  // A git at work in A's folder, waiting on this pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> busy_git{nullptr, &pclose};
};

using HeldPath = testing::NamedPath;
using testing::files_holding;

struct StateCase {
  std::string name;
  // Brings A (and B where it takes part) into the state.
  std::function<void(StateWorld&)> act;
  // Every sync of A answers this until the user acts; "{a}" is A's folder,
  // named from the home folder ("~/…") as the user names it, "{by hand}" the
  // short id of A's commit "by hand". Empty: no refusal.
  std::string refused;
  // What the user does as the answer says.
  std::function<void(StateWorld&)> way_out;
  std::vector<std::string> typed;
  std::vector<HeldPath> held;
  bool as_user = false;
  // A line of the log that must stand in it exactly once.
  std::string told_once;
};

// A branch `side` whose one commit writes `side_text` into other.md, and
// main's commit of `main_text` there, synced: the two conflict.
void conflicting_side_branch(StateWorld& w, const std::string& side_text,
                             const std::string& main_text) {
  w.in_a("git checkout -q -b side");
  write_file(w.clone("a") / "notes/manual/other.md", side_text);
  w.in_a("git commit -qam side && git checkout -q main");
  write_file(w.clone("a") / "notes/manual/other.md", main_text);
  w.sync("a");
}

// A `git stash pop` that conflicts: A's typed line stashed, B's line at the
// same place pulled meanwhile.
void conflicted_stash_pop(StateWorld& w) {
  w.append("a", "notes/manual/other.md", "A-stashed");
  w.in_a("git stash -q");
  w.append("b", "notes/manual/other.md", "B-upstream");
  w.sync("b");
  w.sync("a");
  w.in_a("git stash pop");
}

void resolve_other_note(StateWorld& w, const std::string& text) {
  write_file(w.clone("a") / "notes/manual/other.md", text);
}

// A's commit of everything, as a hand `git add -A && git commit` makes it.
void commit_by_hand(StateWorld& w) { w.in_a("git add -A && git commit -qm 'by hand'"); }
void take_back_by_hand(StateWorld& w) { w.in_a("git reset -q \"$(git log -1 --format=%H --grep='^by hand$')~1\""); }

constexpr const char* kNothingMoved =
    " Nothing was committed, pulled or pushed, and what was written here stays in the folder.";

const StateCase kStateCases[] = {
    {"a rebase stopped at an edit step, lines typed in another note and in the rebased one",
     [](StateWorld& w) {
       w.append("a", "notes/work/w1.md", "A-c1");
       w.sync("a");
       w.append("a", "notes/work/w2.md", "A-c2");
       w.sync("a");
       write_file(w.clone("b") / "notes/manual/b.md", "# B\n\nB-meanwhile\n");
       w.sync("b");
       w.in_a("GIT_SEQUENCE_EDITOR='sed -i 1s/^pick/edit/' git rebase -i HEAD~2");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/rebase-merge"));
       w.append("a", "notes/manual/other.md", "A-typed-other");
       w.append("a", "notes/work/w1.md", "A-typed-rebased");
     },
     std::string("A rebase stopped in {a}: finish it with `git rebase --continue`, or end it with "
                 "`git rebase --abort`, which also drops every change written in the folder "
                 "since the rebase stopped, in any note (copy what you want to keep first), then "
                 "sync again.") +
         kNothingMoved,
     [](StateWorld& w) { w.in_a("git add -A && GIT_EDITOR=true git rebase --continue"); },
     {"A-c1", "A-c2", "B-meanwhile", "A-typed-other", "A-typed-rebased"},
     {},
     false,
     ""},

    {"a rebase of the apply backend stopped on a conflict, a line typed meanwhile",
     [](StateWorld& w) {
       w.append("a", "notes/manual/other.md", "A-local");
       w.in_a("git commit -qam local");
       w.append("b", "notes/manual/other.md", "B-upstream");
       w.sync("b");
       w.in_a("git fetch -q origin && git rebase --apply origin/main");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/rebase-apply"));
       w.append("a", "notes/work/w1.md", "A-during-rebase");
     },
     std::string("A rebase stopped in {a}: finish it with `git rebase --continue`, or end it with "
                 "`git rebase --abort`, which also drops every change written in the folder "
                 "since the rebase stopped, in any note (copy what you want to keep first), then "
                 "sync again.") +
         kNothingMoved,
     [](StateWorld& w) {
       resolve_other_note(w, "# Other\nB-upstream\nA-local\n");
       w.in_a("git add -A && GIT_EDITOR=true git rebase --continue");
     },
     {"A-local", "B-upstream", "A-during-rebase"},
     {},
     false,
     ""},

    {"a hand merge stopped on a conflict, resolved in an editor without git add",
     [](StateWorld& w) {
       w.in_a("git checkout -q -b side");
       write_file(w.clone("a") / "notes/manual/other.md", "# Other\n\nside-line\n");
       w.in_a("git commit -qam side && git checkout -q main");
       write_file(w.clone("a") / "notes/manual/other.md", "# Other\n\nmain-line\n");
       w.in_a("git commit -qam main && git merge side");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/MERGE_HEAD"));
       resolve_other_note(w, "# Other\n\nmain-line\nside-line\nA-resolution\n");
     },
     std::string("A merge stopped in {a}: resolve each conflict, mark it with `git add` and finish "
                 "the merge with `git commit`, or end it with `git merge --abort`, which drops "
                 "what was written in the notes it stopped on, then sync again.") +
         kNothingMoved,
     [](StateWorld& w) { w.in_a("git add -A && git commit -q --no-edit"); },
     {"main-line", "side-line", "A-resolution"},
     {},
     false,
     ""},

    {"a git stash pop stopped on a conflict, the other machine writing on",
     [](StateWorld& w) {
       conflicted_stash_pop(w);
       write_file(w.clone("b") / "notes/manual/b.md", "# B\n\nB-after-pop\n");
       w.sync("b");
     },
     std::string("Conflicts git left unresolved stand in notes/manual/other.md in {a} (after a `git "
                 "stash pop`, say): resolve each and mark it with `git add`, then sync again.") +
         kNothingMoved,
     [](StateWorld& w) {
       resolve_other_note(w, "# Other\nB-upstream\nA-stashed\n");
       w.in_a("git add notes/manual/other.md");
     },
     {"A-stashed", "B-upstream", "B-after-pop"},
     {},
     false,
     ""},

    {"a git stash pop stopped on a conflict, marked resolved with its markers in",
     [](StateWorld& w) {
       conflicted_stash_pop(w);
       w.in_a("git add notes/manual/other.md");
       w.append("a", "notes/work/w1.md", "A-beside-markers");
     },
     "",
     nullptr,
     {"A-stashed", "B-upstream", "A-beside-markers"},
     {{"a", "notes/manual/other.md", PathKind::conflict_markers, {"A-stashed"}}},
     false,
     ""},

    {"a git stash pop stopped on a conflict, committed by hand with its markers",
     [](StateWorld& w) {
       conflicted_stash_pop(w);
       commit_by_hand(w);
     },
     "Not pushed: commit {by hand} (\"by hand\") holds notes/manual/other.md: a note with "
     "conflict markers (<<<<<<<, =======, >>>>>>>) git left in it, which a sync never sends. Take the "
     "commit back with `git reset {by hand}~1` in {a} (the files stay as they are, and the next "
     "sync commits what it can take), then sync again.",
     take_back_by_hand,
     {"A-stashed", "B-upstream"},
     {{"a", "notes/manual/other.md", PathKind::conflict_markers, {"A-stashed"}}},
     false,
     ""},

    {"a hand commit of a note whose typed lines read as conflict markers",
     [](StateWorld& w) {
       write_file(w.clone("a") / "notes/manual/howto.md",
                  "# Conflicts\n\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> feature\n");
       commit_by_hand(w);
     },
     "",
     nullptr,
     {"<<<<<<< HEAD", "=======", ">>>>>>> feature"},
     {},
     false,
     ""},

    {"a git cherry-pick stopped on a conflict",
     [](StateWorld& w) {
       conflicting_side_branch(w, "# Other\n\nside-pick\n", "# Other\n\nmain-line\n");
       w.in_a("git cherry-pick side");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/CHERRY_PICK_HEAD"));
       w.append("a", "notes/work/w1.md", "A-during-pick");
     },
     std::string("A cherry-pick stopped in {a}: resolve each conflict, mark it with `git add` and "
                 "finish it with `git cherry-pick --continue`, or end it with `git cherry-pick "
                 "--abort`, then sync again.") +
         kNothingMoved,
     [](StateWorld& w) {
       resolve_other_note(w, "# Other\n\nmain-line\nside-pick\n");
       w.in_a("git add -A && GIT_EDITOR=true git cherry-pick --continue");
     },
     {"main-line", "side-pick", "A-during-pick"},
     {},
     false,
     ""},

    {"a git revert stopped on a conflict",
     [](StateWorld& w) {
       w.append("a", "notes/manual/other.md", "A-first");
       w.sync("a");
       w.append("a", "notes/manual/other.md", "A-second");
       w.sync("a");
       w.in_a("git revert --no-edit HEAD~1");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/REVERT_HEAD"));
       w.append("a", "notes/work/w1.md", "A-during-revert");
     },
     std::string("A revert stopped in {a}: resolve each conflict, mark it with `git add` and finish "
                 "it with `git revert --continue`, or end it with `git revert --abort`, then sync "
                 "again.") +
         kNothingMoved,
     [](StateWorld& w) {
       resolve_other_note(w, "# Other\nA-first\nA-second\n");
       w.in_a("git add -A && GIT_EDITOR=true git revert --continue");
     },
     {"A-first", "A-second", "A-during-revert"},
     {},
     false,
     ""},

    {"a git am stopped on a conflict",
     [](StateWorld& w) {
       w.in_a("git checkout -q -b side");
       write_file(w.clone("a") / "notes/manual/other.md", "# Other\n\nside-patch\n");
       w.in_a("git commit -qam patch && git format-patch -1 --stdout >../patch && git checkout -q main");
       write_file(w.clone("a") / "notes/manual/other.md", "# Other\n\nmain-line\n");
       w.sync("a");
       w.in_a("git am -3 ../patch");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/rebase-apply/applying"));
       w.append("a", "notes/work/w1.md", "A-during-am");
     },
     std::string("A `git am` stopped in {a}: finish it with `git am --continue` or end it with `git "
                 "am --abort`, then sync again.") +
         kNothingMoved,
     [](StateWorld& w) {
       resolve_other_note(w, "# Other\n\nmain-line\nside-patch\n");
       w.in_a("git add -A && git am --continue");
     },
     {"main-line", "side-patch", "A-during-am"},
     {},
     false,
     ""},

    {"a bisect under way",
     [](StateWorld& w) {
       for (const char* line : {"A-one", "A-two", "A-three"}) {
         w.append("a", "notes/work/w1.md", line);
         w.sync("a");
       }
       w.in_a("git bisect start HEAD HEAD~2");
       ASSERT_TRUE(fs::exists(w.clone("a") / ".git/BISECT_START"));
       w.append("a", "notes/manual/other.md", "A-during-bisect");
     },
     std::string("A bisect is under way in {a}: end it with `git bisect reset`, then sync again.") +
         kNothingMoved,
     [](StateWorld& w) { w.in_a("git bisect reset"); },
     {"A-one", "A-two", "A-three", "A-during-bisect"},
     {},
     false,
     ""},

    {"an index.lock a killed git left",
     [](StateWorld& w) {
       const fs::path lock = w.clone("a") / ".git/index.lock";
       write_file(lock, "");
       fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(2));
       w.append("a", "notes/manual/other.md", "A-after-lock");
     },
     "",
     nullptr,
     {"A-after-lock"},
     {},
     false,
     ""},

    {"an index.lock a git at work holds",
     [](StateWorld& w) {
       const fs::path a = w.clone("a");
       // A git that waits for input on a pipe the test holds.
       w.busy_git.reset(popen(("cd " + sh_quote(a) + " && exec git cat-file --batch >/dev/null").c_str(), "w"));
       ASSERT_NE(w.busy_git, nullptr);
       for (int i = 0; i < 6000 && !git_process_running_in(a); ++i) {
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }
       ASSERT_TRUE(git_process_running_in(a));
       write_file(a / ".git/index.lock", "");
       w.append("a", "notes/manual/other.md", "A-while-git-works");
     },
     std::string("Another git process is at work in {a} (a `git commit` waiting for its "
                 "editor, say): let it finish, then sync again.") +
         kNothingMoved,
     [](StateWorld& w) {
       // It ends, and its lock goes with it.
       w.busy_git.reset();
       fs::remove(w.clone("a") / ".git/index.lock");
     },
     {"A-while-git-works"},
     {},
     false,
     ""},

    {"an index of 0 bytes",
     [](StateWorld& w) {
       w.append("a", "notes/manual/other.md", "A-after-empty-index");
       write_file(w.clone("a") / ".git/index", "");
     },
     "",
     nullptr,
     {"A-after-empty-index"},
     {},
     false,
     "was empty, as a power cut can leave it; it was rebuilt from the last commit"},

    {"an index of garbage",
     [](StateWorld& w) {
       w.append("a", "notes/manual/other.md", "A-after-garbage-index");
       write_file(w.clone("a") / ".git/index", "garbage, no index at all\n");
     },
     "",
     nullptr,
     {"A-after-garbage-index"},
     {},
     false,
     "was not an index"},

    {"a note this user may not read, edited on both machines",
     [](StateWorld& w) {
       write_file(w.clone("a") / "notes/manual/locked.md", "# Locked\n\nlocked-line\n");
       w.sync("a");
       w.sync("b");
       w.append("a", "notes/manual/locked.md", "A-in-locked");
       ::chmod((w.clone("a") / "notes/manual/locked.md").c_str(), 0);
       w.append("a", "notes/manual/other.md", "A-beside-locked");
       w.append("b", "notes/manual/locked.md", "B-in-locked");
       w.sync("b");
     },
     "",
     nullptr,
     {"locked-line", "A-in-locked", "A-beside-locked", "B-in-locked"},
     {{"a", "notes/manual/locked.md", PathKind::unreadable, {"A-in-locked", "B-in-locked"}}},
     true,
     ""},

    {"folders this user may not enter, one tracked and edited on both machines, one new",
     [](StateWorld& w) {
       w.append("a", "notes/work/w1.md", "A-in-locked-folder");
       write_file(w.clone("a") / "notes/new/fresh.md", "# Fresh\n\nA-in-new-locked\n");
       ::chmod((w.clone("a") / "notes/work").c_str(), 0);
       ::chmod((w.clone("a") / "notes/new").c_str(), 0);
       w.append("a", "notes/manual/other.md", "A-beside-folders");
       w.append("b", "notes/work/w2.md", "B-in-locked-folder");
       w.sync("b");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "A-in-locked-folder", "A-in-new-locked", "A-beside-folders",
      "B-in-locked-folder"},
     {{"a", "notes/work", PathKind::unreadable, {"A-in-locked-folder", "B-in-locked-folder"}},
      {"a", "notes/new", PathKind::unreadable, {"A-in-new-locked"}}},
     true,
     ""},

    {"a hand commit while a linked folder's changes wait",
     [](StateWorld& w) {
       testing::link_work_out_while_b_edits_it(w);
       commit_by_hand(w);
     },
     "Not pushed: commit {by hand} (\"by hand\") holds notes/work: a link to a folder outside "
     "Penlore's folder, which a sync never sends. Take the commit back with `git reset {by "
     "hand}~1` in {a} (the files stay as they are, and the next sync commits what it can take), "
     "then sync again.",
     take_back_by_hand,
     testing::kLinkedOutTyped,
     {{"a", "notes/work", PathKind::link_to_folder_outside, testing::kLinkedOutTyped}},
     false,
     ""},

    {"a hand commit of a repository of its own",
     [](StateWorld& w) {
       const fs::path vault = w.clone("a") / "notes/vault";
       write_file(vault / "kept.md", "# Kept\n\nvault-line\n");
       w.in_a("cd notes/vault && git init -q && git add -A && git commit -qm vault");
       w.append("a", "notes/manual/other.md", "A-beside-vault");
       commit_by_hand(w);
     },
     "Not pushed: commit {by hand} (\"by hand\") holds notes/vault: a Git repository of its own, "
     "which a sync never sends. Take the commit back with `git reset {by hand}~1` in {a} (the "
     "files stay as they are, and the next sync commits what it can take), then sync again.",
     take_back_by_hand,
     {"vault-line", "A-beside-vault"},
     {{"a", "notes/vault", PathKind::own_repository, {"vault-line"}}},
     false,
     ""},

    {"a hand commit of this machine's configuration",
     [](StateWorld& w) {
       w.append("a", "notes/manual/other.md", "A-beside-config");
       w.in_a("git add -f .metadata/config.toml && git commit -qam 'by hand'");
     },
     "Not pushed: commit {by hand} (\"by hand\") holds .metadata/config.toml: kept on this machine "
     "only, which a sync never sends. Take the commit back with `git reset {by hand}~1` in {a} (the "
     "files stay as they are, and the next sync commits what it can take), then sync again.",
     take_back_by_hand,
     {"A-beside-config"},
     {},
     false,
     ""},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The refusals of A while the state stands, and the user's way out; the
// broken promises of that phase.
std::vector<std::string> refuse_until_the_user_acts(StateWorld& w, const StateCase& c) {
  std::vector<std::string> broken;
  const std::string by_hand = w.git_a("log -1 --format=%H --grep='^by hand$'").substr(0, 12);
  const std::string expected =
      replaced(replaced(c.refused, "{a}", "~/" + fs::relative(w.clone("a"), w.home()).string()),
               "{by hand}", by_hand);
  const std::string tip = w.world.git("rev-parse main", w.world.origin);
  const std::string head = w.git_a("rev-parse HEAD");
  const bool held_commit = c.refused.starts_with("Not pushed:");
  std::vector<std::string> typed_here;
  for (const std::string& line : c.typed) {
    if (!files_holding(w.clone("a"), line).empty()) typed_here.push_back(line);
  }
  for (int run = 0; run < 2; ++run) {
    const std::string answer = w.refused_sync_of_a();
    if (answer != expected) broken.push_back("A answered \"" + answer + "\", not \"" + expected + "\"");
  }
  if (!held_commit) {
    // Conflicts in the index are read where it is read: a pull moves
    // nothing while they stand, and the commit says why.
    const bool in_the_index = c.refused.starts_with("Conflicts git left");
    const PullResult pull = pull_with_report(w.clone("a"));
    if (in_the_index ? pull.changed : pull.refusal != expected) {
      broken.push_back("A's pull answered \"" + pull.refusal.value_or("(not refused)") + "\"" +
                       (pull.changed ? " and moved" : ""));
    }
    if (read_repo_states(w.clone("a")).empty() && w.git_a("ls-files -u").empty()) {
      broken.push_back("A's state is gone");
    }
  }
  if (w.world.git("rev-parse main", w.world.origin) != tip) broken.push_back("the remote moved");
  if (!held_commit && w.git_a("rev-parse HEAD") != head) broken.push_back("A's HEAD moved");
  for (const std::string& line : typed_here) {
    if (files_holding(w.clone("a"), line).empty()) {
      broken.push_back("A's folder lost " + line + " while refused");
    }
  }
  c.way_out(w);
  w.answers.clear();
  return broken;
}

// What the machines broke of the promises of the header, after
// `sync_until_agreed_and_write`, beyond those every sync makes
// (answered_machines.h).
std::vector<std::string> broken_after(StateWorld& w, const StateCase& c) {
  std::vector<std::string> broken = testing::broken_sync_promises(w, c.typed, c.held);
  const fs::path origin = w.world.origin;
  for (std::string machine : {"a", "b"}) {
    for (RepoState state : read_repo_states(w.clone(machine))) {
      broken.push_back(machine + " is left with " + std::string(repo_state_row(state).what));
    }
  }
  // Lines a user typed that read as markers are theirs.
  const std::set<std::string> typed(c.typed.begin(), c.typed.end());
  for (const std::string& marked : testing::marker_lines_in_tree(origin, "main", typed)) {
    broken.push_back("a conflict marker on the remote in " + marked);
  }
  if (!c.told_once.empty()) {
    size_t times = 0;
    for (size_t at = w.world.log.find(c.told_once); at != std::string::npos;
         at = w.world.log.find(c.told_once, at + 1)) {
      ++times;
    }
    if (times != 1) broken.push_back("\"" + c.told_once + "\" told " + std::to_string(times) + " times");
  }
  return broken;
}

void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class RepositoryStatesTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(RepositoryStatesTest, TheUsersGitIsTheUsersAndNoTypedLineIsLost) {
  const StateCase& c = GetParam();
  StateWorld w;
  w.set_up();
  if (::testing::Test::HasFatalFailure()) return;
  std::vector<std::string> broken;
  {
    std::optional<ModesBind> user;
    if (c.as_user) user.emplace(w.home());
    c.act(w);
    if (::testing::Test::HasFatalFailure()) return;
    if (!c.refused.empty()) broken = refuse_until_the_user_acts(w, c);
    testing::sync_until_agreed_and_write(w);
  }
  for (std::string& more : broken_after(w, c)) broken.push_back(std::move(more));
  for (const std::string& one : broken) ADD_FAILURE() << one;
  if (::testing::Test::HasFailure()) ADD_FAILURE() << w.world.log;
}

INSTANTIATE_TEST_SUITE_P(States, RepositoryStatesTest, ::testing::ValuesIn(kStateCases),
                         testing::case_name<StateCase>);

}  // namespace
}  // namespace penlore
