// How the user set git up, tried on two machines and their bare remote: the
// repository's layout (a sparse checkout, a split index, a `.git` file) and
// the settings that change what is staged, what is written and how git
// answers. One row per setup: what the users did, the answer every sync of
// machine A gives until the user acts (none where the sync goes through as
// git would), what the user then does as that answer says, the lines typed,
// and the paths the last answer must name. The check is the same for every
// row:
// - while refused, nothing is committed, pulled or pushed, and every line
//   typed on A is still in its folder;
// - after the way out, both machines sync until they agree, then each makes
//   one ordinary write; every sync pushed, none was refused or postponed,
//   each write reached the remote, and both stand at its tip;
// - every typed line is on both machines and on the remote, or kept where
//   the last answer of the machine that lacks it names the path;
// - no note the users did not delete is gone from the remote, from either
//   machine's history or from either working tree (a note a sparse
//   checkout leaves out stays in the history), and no conflict copy was
//   made where nobody wrote on both sides.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "answered_machines.h"
#include "case_name.h"
#include "sync/commit_sync.h"
#include "sync/git/stale_locks.h"
#include "sync/repository_state.h"
#include "sync/working_tree/path_kinds.h"
#include "utils/home.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;
using testing::write_file;

class SetupWorld : public testing::AnsweredMachines {
 public:
  void set_up() {
    testing::AnsweredMachines::set_up();
    answers.clear();
  }

  // A shell command in `machine`'s folder; its exit status.
  int in(const std::string& machine, const std::string& command) {
    return testing::run_shell("cd " + sh_quote(clone(machine)) + " && { " + command +
                              "; } >/dev/null 2>&1");
  }
  std::string git_in(const std::string& machine, const std::string& args) {
    return world.git(args, clone(machine));
  }
  std::string git_origin(const std::string& args) { return world.git(args, world.origin); }

  // The answer of one sync of A that must refuse: its error, or what its
  // outcome says instead of a push.
  std::string refused_sync_of_a() {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(world.a, "note: a sync");
    world.log += ::testing::internal::GetCapturedStderr();
    if (!outcome.ok()) return outcome.error();
    if (outcome->refusal) return *outcome->refusal;
    return outcome->push_error.value_or("(not refused)");
  }

  // The branch the remote's HEAD names: where its notes are.
  std::string remote_tip() { return git_origin("rev-parse HEAD"); }

  // A `git commit` waiting for its editor in A's folder; the editor ends
  // when a line is written to this pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> waiting_commit{nullptr, &pclose};
  // Paths of A's history that its sparse checkout leaves out of its folder.
  std::string out_of_a_cone;
};

struct SetupCase {
  std::string name;
  // Brings the machines into the setup and types lines.
  std::function<void(SetupWorld&)> act;
  // Every sync of A answers this until the user acts; "{a}" is A's folder
  // as the window names it (from the home), "{path}" its whole path.
  // Empty: no refusal. git's words may follow it as its details.
  std::string refused;
  // What the user does as the answer says (or once the paths are named).
  std::function<void(SetupWorld&)> way_out;
  std::vector<std::string> typed;
  std::vector<testing::NamedPath> held;
  // What else the row must find at the end; each a broken promise.
  std::function<std::vector<std::string>(SetupWorld&)> also = nullptr;
  // The refusal is the remote's: what was written here is committed here.
  bool commits_while_refused = false;
};

constexpr const char* kNothingMoved =
    " Nothing was committed, pulled or pushed, and what was written here stays in the folder.";

// Notes outside notes/keep, typed on both machines, for a sparse checkout
// of A that keeps only notes/keep: A types in its cone, B writes a note and
// edits one outside it.
void sparse_cone_of_a(SetupWorld& w, const std::string& index_option) {
  write_file(w.clone("a") / "notes/keep/k.md", "# Keep\n\nkeep-line\n");
  for (const char* name : {"o1", "o2", "o3"}) {
    write_file(w.clone("a") / "notes/out" / (std::string(name) + ".md"),
               std::string("# Out\n\n") + name + "-line\n");
  }
  w.sync("a");
  w.sync("b");
  ASSERT_EQ(w.in("a", "git sparse-checkout set --cone " + index_option + " notes/keep"), 0);
  ASSERT_FALSE(fs::exists(w.clone("a") / "notes/out/o1.md"));
  w.out_of_a_cone = "notes/work notes/manual notes/out";
  write_file(w.clone("b") / "notes/out/b-new.md", "# B new\n\nB-new-out-of-cone\n");
  w.append("b", "notes/out/o2.md", "B-in-o2");
  w.sync("b");
  w.append("a", "notes/keep/k.md", "A-in-keep");
}

const std::vector<std::string> kSparseTyped = {"keep-line", "o1-line",   "o2-line",
                                               "o3-line",   "w1-line",   "w2-line",
                                               "A-in-keep", "B-in-o2",   "B-new-out-of-cone"};

// A waits for `rel`'s change in its folder while B's sync brings more.
void a_types_beside_b(SetupWorld& w, const std::string& a_line, const std::string& b_line) {
  w.append("a", "notes/manual/other.md", a_line);
  w.append("b", "notes/work/w2.md", b_line);
  w.sync("b");
}

// The editor of a `git commit`: waits for a line on the test's pipe, then
// writes the message.
std::string waiting_editor(SetupWorld& w) {
  const fs::path editor = w.home() / "waiting-editor";
  write_file(editor, "#!/bin/sh\nread line\necho 'A-by-hand-message' > \"$1\"\n");
  ::chmod(editor.c_str(), 0755);
  return editor.string();
}

const SetupCase kSetupCases[] = {
    {"a sparse checkout of one folder",
     [](SetupWorld& w) { sparse_cone_of_a(w, "--no-sparse-index"); },
     "",
     nullptr,
     kSparseTyped,
     {}},

    {"a sparse checkout with a sparse index",
     [](SetupWorld& w) { sparse_cone_of_a(w, "--sparse-index"); },
     std::string("The index of {a} (.git/index) is a sparse index, which Penlore cannot read: run "
                 "`git sparse-checkout reapply --no-sparse-index` there to keep the sparse "
                 "checkout with a full index, then sync again.") +
         kNothingMoved,
     [](SetupWorld& w) { w.in("a", "git sparse-checkout reapply --no-sparse-index"); },
     kSparseTyped,
     {}},

    {"a split index",
     [](SetupWorld& w) {
       ASSERT_EQ(w.in("a", "git update-index --split-index"), 0);
       a_types_beside_b(w, "A-beside-split", "B-meanwhile");
     },
     std::string("The index of {a} (.git/index) is split in two files (`git update-index "
                 "--split-index`), which Penlore cannot read: run `git update-index "
                 "--no-split-index` there, then sync again.") +
         kNothingMoved,
     [](SetupWorld& w) { w.in("a", "git update-index --no-split-index"); },
     {"w1-line", "w2-line", "A-beside-split", "B-meanwhile"},
     {}},

    {"a separate git folder",
     [](SetupWorld& w) {
       const fs::path store = w.home() / "a-git";
       fs::rename(w.clone("a") / ".git", store);
       write_file(w.clone("a") / ".git", "gitdir: " + store.string() + "\n");
       a_types_beside_b(w, "A-beside-gitdir", "B-to-gitdir");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "A-beside-gitdir", "B-to-gitdir"},
     {}},

    {"a linked worktree",
     [](SetupWorld& w) {
       const fs::path main_tree = w.home() / "a-main";
       fs::rename(w.clone("a"), main_tree);
       ASSERT_EQ(testing::run_shell("cd " + sh_quote(main_tree) +
                                    " && git checkout -q --detach && git worktree add -q " +
                                    sh_quote(w.clone("a")) + " main >/dev/null 2>&1"),
                 0);
       fs::copy(main_tree / ".metadata", w.clone("a") / ".metadata",
                fs::copy_options::recursive | fs::copy_options::overwrite_existing);
       a_types_beside_b(w, "A-in-worktree", "B-to-worktree");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "A-in-worktree", "B-to-worktree"},
     {}},

    {"a tag named as the branch on the remote",
     [](SetupWorld& w) {
       ASSERT_EQ(w.in("b", "git tag main && git push -q origin refs/tags/main"), 0);
       a_types_beside_b(w, "A-beside-tag", "B-beside-tag");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "A-beside-tag", "B-beside-tag"},
     {}},

    {"a filter git requires that is not installed",
     [](SetupWorld& w) {
       // What `git lfs install` leaves, on a computer whose git-lfs is gone.
       ASSERT_EQ(w.in("a",
                      "git config filter.lfs.required true && git config filter.lfs.smudge "
                      "'git-lfs-gone smudge -- %f' && git config filter.lfs.process "
                      "'git-lfs-gone filter-process' && git config filter.lfs.clean "
                      "'git-lfs-gone clean -- %f'"),
                 0);
       write_file(w.clone("b") / ".gitattributes", "*.bin filter=lfs diff=lfs merge=lfs -text\n");
       write_file(w.clone("b") / "notes/manual/pic.bin",
                  "version https://git-lfs.github.com/spec/v1\noid sha256:"
                  "4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\nsize 12345\n");
       a_types_beside_b(w, "A-beside-lfs", "B-with-lfs");
     },
     "git needs a filter of its configuration for a file here (set as required, as Git LFS sets "
     "its own) and cannot run its program on this computer. Install the program (Git LFS: `git "
     "lfs install`), or remove the filter from git's configuration (Git LFS: `git config "
     "--remove-section filter.lfs` where it is set), then sync again.",
     [](SetupWorld& w) { w.in("a", "git config --remove-section filter.lfs"); },
     {"w1-line", "w2-line", "A-beside-lfs", "B-with-lfs"},
     {},
     nullptr,
     true},

    {"core.safecrlf and a note with CRLF endings",
     [](SetupWorld& w) {
       ASSERT_EQ(w.in("a", "git config core.autocrlf input && git config core.safecrlf true"), 0);
       write_file(w.clone("a") / "notes/manual/crlf.md", "# CRLF\r\n\r\nA-in-crlf\r\n");
       a_types_beside_b(w, "A-beside-crlf", "B-beside-crlf");
     },
     "",
     [](SetupWorld& w) { w.in("a", "sed -i 's/\\r$//' notes/manual/crlf.md"); },
     {"w1-line", "w2-line", "A-in-crlf", "A-beside-crlf", "B-beside-crlf"},
     {{"a", "notes/manual/crlf.md", PathKind::safecrlf_refused, {"A-in-crlf"}}}},

    {"a folder owned by another user",
     [](SetupWorld& w) {
       if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
       ASSERT_EQ(testing::run_shell("chown -R 65534:65534 " + sh_quote(w.clone("a"))), 0);
       a_types_beside_b(w, "A-in-owned", "B-beside-owned");
     },
     std::string("git refuses {a}: it belongs to another user (\"detected dubious "
                 "ownership\"). If it is yours to use, run `git config --global --add "
                 "safe.directory {path}`, then sync again.") +
         kNothingMoved,
     [](SetupWorld& w) {
       testing::run_shell("git config --global --add safe.directory " + sh_quote(w.clone("a")));
     },
     {"w1-line", "w2-line", "A-in-owned", "B-beside-owned"},
     {}},

    {"a remote of another object format",
     [](SetupWorld& w) {
       const fs::path origin = w.world.origin;
       fs::rename(origin, w.home() / "origin-sha1.git");
       ASSERT_EQ(testing::run_shell("git init -q --bare --object-format=sha256 " +
                                    sh_quote(origin)),
                 0);
       w.append("a", "notes/manual/other.md", "A-to-sha256");
     },
     "The remote's repository and this one name their objects with different hash algorithms "
     "(SHA-256 and SHA-1): git cannot sync the two. Use a remote made with this folder's "
     "algorithm (git makes SHA-1 ones unless told otherwise), then sync again.",
     [](SetupWorld& w) {
       fs::remove_all(w.world.origin);
       fs::rename(w.home() / "origin-sha1.git", w.world.origin);
     },
     {"w1-line", "w2-line", "A-to-sha256"},
     {},
     nullptr,
     true},

    {"a git commit waiting in its editor",
     [](SetupWorld& w) {
       w.append("a", "notes/manual/other.md", "A-staged-by-hand");
       ASSERT_EQ(w.in("a", "git add notes/manual/other.md"), 0);
       w.append("a", "notes/work/w1.md", "A-not-staged");
       // In a session of its own, as a user's terminal starts it: no child of
       // this process, which the sync knows for its own.
       const std::string command = "cd " + sh_quote(w.clone("a")) + " && GIT_EDITOR=" +
                                   sh_quote(waiting_editor(w)) +
                                   " setsid -f git commit -q >/dev/null 2>&1";
       w.waiting_commit.reset(popen(command.c_str(), "w"));
       ASSERT_NE(w.waiting_commit, nullptr);
       for (int i = 0; i < 6000 && !git_process_running_in(w.clone("a")); ++i) {
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }
       ASSERT_TRUE(git_process_running_in(w.clone("a")));
       w.append("b", "notes/work/w2.md", "B-meanwhile");
       w.sync("b");
     },
     std::string("Another git process is at work in {a} (a `git commit` waiting for its "
                 "editor, say): let it finish, then sync again.") +
         kNothingMoved,
     [](SetupWorld& w) {
       std::fputs("done\n", w.waiting_commit.get());
       w.waiting_commit.reset();
       for (int i = 0; i < 6000 && git_process_running_in(w.clone("a")); ++i) {
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }
     },
     {"w1-line", "w2-line", "A-staged-by-hand", "A-not-staged", "B-meanwhile"},
     {},
     [](SetupWorld& w) {
       std::vector<std::string> broken;
       if (w.git_origin("log --format=%B HEAD").find("A-by-hand-message") == std::string::npos) {
         broken.push_back("the user's commit message is not on the remote");
       }
       return broken;
     }},

    {"the user's global ignore file over a folder of notes",
     [](SetupWorld& w) {
       write_file(w.home() / ".config/git/ignore", "scratch/\n");
       write_file(w.clone("b") / "notes/scratch/b.md", "# B scratch\n\nB-in-scratch\n");
       w.sync("b");
       w.sync("a");
       // Tracked now: an edit of it is a change like any other.
       w.append("a", "notes/scratch/b.md", "A-in-b-scratch");
       write_file(w.clone("a") / "notes/scratch/a.md", "# A scratch\n\nA-in-scratch\n");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "B-in-scratch", "A-in-scratch", "A-in-b-scratch"},
     {}},

    {"a skip-worktree bit set by hand",
     [](SetupWorld& w) {
       ASSERT_EQ(w.in("a", "git update-index --skip-worktree notes/work/w1.md"), 0);
       w.append("b", "notes/work/w1.md", "B-in-skipped");
       w.sync("b");
       w.append("a", "notes/manual/other.md", "A-beside-skipped");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "B-in-skipped", "A-beside-skipped"},
     {},
     [](SetupWorld& w) {
       std::vector<std::string> broken;
       if (w.git_in("a", "ls-files -v notes/work/w1.md").rfind("S ", 0) != 0) {
         broken.push_back("A's skip-worktree bit is gone: " + w.git_in("a", "ls-files -v notes/work"));
       }
       return broken;
     }},

    {"the remote's default branch renamed",
     [](SetupWorld& w) {
       ASSERT_EQ(testing::run_shell("git -C " + sh_quote(w.world.origin) + " branch -m main trunk"), 0);
       w.append("a", "notes/manual/other.md", "A-after-rename");
     },
     "The remote has no branch main any more, and its default branch trunk holds this folder's "
     "history (renamed on the remote, say): nothing was pulled or pushed, and nothing changed on "
     "either side. To sync with it, choose that branch under Settings → Sync branch, then sync "
     "again.",
     [](SetupWorld& w) {
       for (std::string machine : {"a", "b"}) {
         testing::write_repo_config(w.clone(machine), "remote = \"" + w.world.origin.string() +
                                                          "\"\nbranch = \"trunk\"\n");
       }
     },
     {"w1-line", "w2-line", "A-after-rename"},
     {},
     [](SetupWorld& w) {
       std::vector<std::string> broken;
       if (!w.git_origin("rev-parse --verify -q refs/heads/main").empty()) {
         broken.push_back("main was made again on the remote");
       }
       return broken;
     },
     true},

    {"links written as plain files",
     [](SetupWorld& w) {
       ASSERT_EQ(w.in("a", "git config core.symlinks false"), 0);
       ASSERT_EQ(w.in("b", "ln -s other.md notes/manual/link.md"), 0);
       a_types_beside_b(w, "A-beside-link", "B-beside-link");
     },
     "",
     nullptr,
     {"w1-line", "w2-line", "A-beside-link", "B-beside-link"},
     {},
     [](SetupWorld& w) {
       std::vector<std::string> broken;
       struct stat info;
       const fs::path link = w.clone("a") / "notes/manual/link.md";
       if (::lstat(link.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
           testing::read_file(link) != "other.md") {
         broken.push_back("A's link.md is not the plain file git writes");
       }
       if (w.git_origin("ls-tree HEAD notes/manual/link.md").rfind("120000 ", 0) != 0) {
         broken.push_back("the link is no link on the remote");
       }
       return broken;
     }},
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The refusals of A while the setup stands, and the user's way out; the
// broken promises of that phase.
std::vector<std::string> refuse_until_the_way_out(SetupWorld& w, const SetupCase& c) {
  std::vector<std::string> broken;
  const std::string expected =
      replaced(replaced(c.refused, "{a}", home_relative_text(w.clone("a"))), "{path}",
               w.clone("a").string());
  const std::string tip = w.remote_tip();
  const std::string head = w.git_in("a", "rev-parse HEAD");
  std::vector<std::string> typed_here;
  for (const std::string& line : c.typed) {
    if (!testing::files_holding(w.clone("a"), line).empty()) typed_here.push_back(line);
  }
  for (int run = 0; run < 2; ++run) {
    const std::string answer = w.refused_sync_of_a();
    if (answer != expected && !answer.starts_with(expected + " Details: ")) {
      broken.push_back("A answered \"" + answer + "\", not \"" + expected + "\"");
    }
  }
  if (w.remote_tip() != tip) broken.push_back("the remote moved");
  if (!c.commits_while_refused && w.git_in("a", "rev-parse HEAD") != head) {
    broken.push_back("A's HEAD moved");
  }
  for (const std::string& line : typed_here) {
    if (testing::files_holding(w.clone("a"), line).empty()) {
      broken.push_back("A's folder lost " + line + " while refused");
    }
  }
  c.way_out(w);
  w.answers.clear();
  return broken;
}

// The notes ever added on the remote's branch that its tip lacks.
std::vector<std::string> notes_gone(SetupWorld& w) {
  std::set<std::string> tip;
  for (const std::string& path :
       lines_of(w.git_origin("ls-tree -r --name-only HEAD"))) {
    tip.insert(path);
  }
  std::vector<std::string> gone;
  for (const std::string& path :
       lines_of(w.git_origin("log --format= --name-only --diff-filter=A HEAD"))) {
    if (!path.empty() && !tip.contains(path)) gone.push_back(path);
  }
  return gone;
}

// What the machines broke of the promises of the header.
std::vector<std::string> broken_after(SetupWorld& w, const SetupCase& c) {
  std::vector<std::string> broken;
  const std::string tip = w.remote_tip();
  for (std::string machine : {"a", "b"}) {
    for (const SyncOutcome& answer : w.answers[machine]) {
      if (!answer.pushed) broken.push_back(machine + " did not push: " + answer.push_error.value_or(""));
      if (answer.postponed) broken.push_back(machine + " postponed at " + *answer.postponed);
      if (answer.refusal) broken.push_back(machine + " refused: " + *answer.refusal);
    }
    if (w.git_in(machine, "rev-parse HEAD") != tip) broken.push_back(machine + " is not at the remote's tip");
    for (RepoState state : read_repo_states(w.clone(machine))) {
      broken.push_back(machine + " is left with " + std::string(repo_state_row(state).what));
    }
    for (const std::string& line : lines_of(w.git_in(machine, "status --porcelain"))) {
      if (line.starts_with(" D") || line.starts_with("D ")) {
        broken.push_back(machine + " lost a note from its folder: " + line);
      }
    }
  }
  if (w.git_origin("grep -l -F next-from-a HEAD").empty() ||
      w.git_origin("grep -l -F next-from-b HEAD").empty()) {
    broken.push_back("a machine's next write is not on the remote");
  }
  for (const std::string& path : notes_gone(w)) broken.push_back("the remote lost " + path);
  auto on_remote = [&](const std::string& line) {
    return !w.git_origin("grep -l -F -- " + sh_quote(line) + " HEAD").empty();
  };
  std::set<std::string> held;
  for (const testing::NamedPath& path : c.held) {
    const LeftOutFile told{path.path, path_kind_phrase(path.kind)};
    const std::vector<LeftOutFile>& last = w.before_way_out[path.machine].left_out;
    if (std::find(last.begin(), last.end(), told) == last.end()) {
      broken.push_back(path.machine + "'s last answer does not name " + path.path);
    }
    held.insert(path.holds.begin(), path.holds.end());
  }
  for (const std::string& line : c.typed) {
    if (!on_remote(line)) broken.push_back("the remote lacks " + line);
    for (std::string machine : {"a", "b"}) {
      bool here = !testing::files_holding(w.clone(machine) / "notes", line).empty();
      // What A's sparse checkout leaves out of its folder is in its history.
      if (!here && machine == "a" && !w.out_of_a_cone.empty()) {
        here = !w.git_in("a", "grep -l -F -- " + sh_quote(line) + " HEAD -- " + w.out_of_a_cone)
                    .empty();
      }
      if (!here && !held.contains(line)) broken.push_back(machine + " lacks " + line);
    }
  }
  if (!w.git_origin("ls-tree -r --name-only HEAD | grep -F .conflict-").empty()) {
    broken.push_back("a conflict copy where nobody wrote on both sides");
  }
  if (c.also) {
    for (std::string& more : c.also(w)) broken.push_back(std::move(more));
  }
  return broken;
}

void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.name; }

class GitSetupsTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(GitSetupsTest, EveryLineArrivesOrIsNamedWithItsCause) {
  const SetupCase& c = GetParam();
  SetupWorld w;
  w.set_up();
  if (::testing::Test::HasFatalFailure()) return;
  c.act(w);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  std::vector<std::string> broken;
  if (!c.refused.empty()) broken = refuse_until_the_way_out(w, c);
  testing::sync_until_agreed_and_write(
      w, c.refused.empty() && c.way_out
             ? std::function<void(testing::AnsweredMachines&)>(
                   [&](testing::AnsweredMachines&) { c.way_out(w); })
             : nullptr);
  for (std::string& more : broken_after(w, c)) broken.push_back(std::move(more));
  for (const std::string& one : broken) ADD_FAILURE() << one;
  if (::testing::Test::HasFailure()) ADD_FAILURE() << w.world.log;
}

INSTANTIATE_TEST_SUITE_P(Setups, GitSetupsTest, ::testing::ValuesIn(kSetupCases),
                         testing::case_name<SetupCase>);

// A submodule entry another git client pushed (`git add` of a folder that is
// a repository of its own): the pull leaves its empty folder, as git's
// checkout does, so that git does not take the submodule for deleted here.
TEST(GitSetupsPullTest, ASubmoduleEntryPulledLeavesItsFolderAsGitDoes) {
  SetupWorld w;
  w.set_up();
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(w.in("b", "git update-index --add --cacheinfo 160000,$(git rev-parse HEAD),notes/proj "
                      "&& git commit -qm 'plain git: a folder of its own' && git push -q origin "
                      "main"),
            0);
  w.sync("a");
  EXPECT_TRUE(fs::is_directory(w.clone("a") / "notes/proj"));
  EXPECT_EQ(w.git_in("a", "status --porcelain"), "") << w.world.log;
}

}  // namespace
}  // namespace penlore
