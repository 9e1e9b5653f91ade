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
  // Every sync of A answers this until the user acts; "{a}" is A's folder.
  // Empty: no refusal.
  std::string refused;
  // What the user does as the answer says (or once the paths are named).
  std::function<void(SetupWorld&)> way_out;
  std::vector<std::string> typed;
  std::vector<testing::NamedPath> held;
  // What else the row must find at the end; each a broken promise.
  std::function<std::vector<std::string>(SetupWorld&)> also = nullptr;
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

const SetupCase kSetupCases[] = {
    {"a sparse checkout of one folder",
     [](SetupWorld& w) { sparse_cone_of_a(w, "--no-sparse-index"); },
     "",
     nullptr,
     kSparseTyped,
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
  const std::string expected = replaced(c.refused, "{a}", w.clone("a").string());
  const std::string tip = w.remote_tip();
  const std::string head = w.git_in("a", "rev-parse HEAD");
  std::vector<std::string> typed_here;
  for (const std::string& line : c.typed) {
    if (!testing::files_holding(w.clone("a"), line).empty()) typed_here.push_back(line);
  }
  for (int run = 0; run < 2; ++run) {
    const std::string answer = w.refused_sync_of_a();
    if (answer != expected) broken.push_back("A answered \"" + answer + "\", not \"" + expected + "\"");
  }
  if (w.remote_tip() != tip) broken.push_back("the remote moved");
  if (w.git_in("a", "rev-parse HEAD") != head) broken.push_back("A's HEAD moved");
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

}  // namespace
}  // namespace penlore
