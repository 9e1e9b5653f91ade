// Test support: two machines in step (two_machines.h) whose every sync's
// answer is kept, and the check of what every sync promises after a case:
// both machines sync until they agree, the user takes the case's way out
// where it has one, then each machine makes one ordinary write;
// - no machine is stuck: every sync pushed, none was postponed or refused,
//   each machine's write reached the remote, both stand at its tip;
// - every line typed on either machine is on both and on the remote, or
//   kept on one of them (or on the remote) where the last answer of the
//   machine that lacks it (before the way out) names the path that stands
//   in its way (path_kinds.h);
// - after a way out, no machine keeps changes that wait;
// - no path of a machine (its home folder) reached the remote.
// Header-only; used by the tests of the edge paths and of the repository's
// states.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sync/commit_sync.h"
#include "sync/remote/remote_history.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/working_tree/waiting_writes.h"
#include "two_machines.h"
#include "utils/path_text.h"

namespace penlore::testing {

class AnsweredMachines {
 public:
  // A and B in step, holding notes/work/w1.md and w2.md ("w1-line",
  // "w2-line") and notes/manual/other.md; B joined A's remote as a machine
  // just set up does; then `more` (a world's own further steps, the same for
  // every case, named `name`). The world is copied from the template this
  // build keeps of it (two_machines.h): a case that copies it has no answers
  // of these steps, so the making checks that each of them kept its promise.
  // Call from the test body (assertions).
  void set_up(const std::string& name = "answered-machines",
              const std::function<void()>& more = nullptr) {
    world.set_up_from_template(name, [&] { return set_up_steps(more); });
  }

  // The steps of set_up once the machines are made; false when one of them
  // broke a promise.
  bool set_up_steps(const std::function<void()>& more = nullptr) {
    write_file(world.a / "notes/work/w1.md", "# W1\n\nw1-line\n");
    write_file(world.a / "notes/work/w2.md", "# W2\n\nw2-line\n");
    write_file(world.a / "notes/manual/other.md", "# Other\n");
    sync("a");
    sync("b", kSetupCommitMessage);
    if (more) more();
    for (const auto& [machine, outcomes] : answers) {
      for (const SyncOutcome& answer : outcomes) {
        if (!answer.pushed || answer.postponed || answer.refusal) return false;
      }
    }
    return !::testing::Test::HasFailure();
  }

  std::filesystem::path clone(const std::string& machine) const {
    return machine == "a" ? world.a : world.b;
  }
  std::filesystem::path home() const { return world.home.path(); }
  void append(const std::string& machine, const std::string& rel, const std::string& line) {
    const std::filesystem::path file = clone(machine) / rel;
    write_file(file, read_file(file) + line + "\n");
  }
  void shell(const std::string& command) { EXPECT_EQ(run_shell(command), 0) << command; }

  // One sync of `machine`, its answer kept.
  SyncOutcome sync(const std::string& machine, const std::string& message = "note: a sync") {
    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(clone(machine), message);
    world.log += ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    SyncOutcome answer = outcome.ok() ? *outcome : SyncOutcome{};
    answers[machine].push_back(answer);
    return answer;
  }

  TwoMachines world;
  std::map<std::string, std::vector<SyncOutcome>> answers;
  // Each machine's last answer before the user took a way out; empty where
  // none was taken.
  std::map<std::string, SyncOutcome> before_way_out;
};

// notes/work moved out of A's data folder and linked back (`mv notes/work
// ~/drive/work && ln -s ~/drive/work notes/work`), a note edited and one
// written there; meanwhile B edits both notes of the folder and adds one,
// and A's pull leaves those changes waiting for the folder's return.
inline std::filesystem::path drive_of(AnsweredMachines& w) { return w.home() / "drive/work"; }

inline void link_work_out_while_b_edits_it(AnsweredMachines& w) {
  const std::filesystem::path drive = drive_of(w);
  std::filesystem::create_directories(drive.parent_path());
  std::filesystem::rename(w.clone("a") / "notes/work", drive);
  std::filesystem::create_directory_symlink(drive, w.clone("a") / "notes/work");
  write_file(drive / "w2.md", read_file(drive / "w2.md") + "A-while-linked\n");
  write_file(drive / "a-new.md", "# A new\n\nA-new-while-linked\n");
  w.sync("a");
  w.append("b", "notes/work/w1.md", "B-in-w1");
  w.append("b", "notes/work/w2.md", "B-in-w2");
  write_file(w.clone("b") / "notes/work/b-new.md", "# B new\n\nB-new-in-linked\n");
  w.sync("b");
  w.sync("a");
}

// The lines of that case.
inline const std::vector<std::string> kLinkedOutTyped = {
    "w1-line", "w2-line", "A-while-linked", "A-new-while-linked",
    "B-in-w1", "B-in-w2", "B-new-in-linked"};

// A path the answers of `machine` ("a" or "b") must name, as of `kind`, and
// the typed lines that may stay off a machine or the remote because of it
// (on at least one of them).
struct NamedPath {
  std::string machine;
  std::string path;
  PathKind kind = PathKind::note;
  std::vector<std::string> holds;
};

// The files of `dir` that hold `line` (links followed).
inline std::string files_holding(const std::filesystem::path& dir, const std::string& line) {
  return shell_output("grep -R -l -F -- " + sh_quote(line) + " " + sh_quote(dir) + " 2>/dev/null");
}

// Both machines sync until they agree, the user takes `way_out` (what they
// do once the paths are named, so that they sync) where there is one, then
// each machine writes once ("next-from-<machine>") and syncs.
inline void sync_until_agreed_and_write(
    AnsweredMachines& w, const std::function<void(AnsweredMachines&)>& way_out = nullptr) {
  for (std::string machine : {"b", "a", "b"}) w.sync(machine);
  if (way_out) {
    for (std::string machine : {"a", "b"}) w.before_way_out[machine] = w.answers[machine].back();
    way_out(w);
  }
  for (std::string machine : {"a", "b"}) {
    write_file(w.clone(machine) / ("notes/manual/next-" + machine + ".md"),
               "# Next\n\nnext-from-" + machine + "\n");
    w.sync(machine);
  }
  w.sync("a");
}

// Every way in which the machines, after `sync_until_agreed_and_write`,
// broke a promise of the header; empty when they kept them all.
inline std::vector<std::string> broken_sync_promises(AnsweredMachines& w,
                                                     const std::vector<std::string>& typed,
                                                     const std::vector<NamedPath>& named) {
  std::vector<std::string> broken;
  const std::filesystem::path origin = w.world.origin;
  const std::string tip = w.world.git("rev-parse main", origin);
  for (std::string machine : {"a", "b"}) {
    for (const SyncOutcome& answer : w.answers[machine]) {
      if (!answer.pushed) broken.push_back(machine + " did not push: " + answer.push_error.value_or(""));
      if (answer.postponed) broken.push_back(machine + " postponed at " + *answer.postponed);
      if (answer.refusal) broken.push_back(machine + " refused: " + *answer.refusal);
    }
    if (w.world.git("grep -l -F next-from-" + machine + " main", origin).empty()) {
      broken.push_back("the next write of " + machine + " is not on the remote");
    }
    if (w.world.git("rev-parse HEAD", w.clone(machine)) != tip) {
      broken.push_back(machine + " is not at the remote's tip");
    }
    // The way out took away what held the changes that waited.
    const std::filesystem::path waiting = w.clone(machine) / ".git" / kWaitingWritesFile;
    if (!w.before_way_out.empty() && std::filesystem::exists(waiting)) {
      broken.push_back(machine + " keeps changes that wait: " + read_file(waiting));
    }
  }
  auto on_remote = [&](const std::string& line) {
    return !w.world.git("grep -l -F -- " + sh_quote(line) + " main", origin).empty();
  };

  std::set<std::string> held;
  for (const NamedPath& path : named) {
    const LeftOutFile told{path.path, path_kind_phrase(path.kind)};
    const std::vector<LeftOutFile>& last = w.before_way_out.empty()
                                               ? w.answers[path.machine].back().left_out
                                               : w.before_way_out[path.machine].left_out;
    if (std::find(last.begin(), last.end(), told) == last.end()) {
      broken.push_back(path.machine + "'s last answer does not name " + shown_text(path.path) +
                       " (" + told.reason + ")");
    }
    for (const std::string& line : path.holds) {
      held.insert(line);
      if (files_holding(w.clone("a"), line).empty() && files_holding(w.clone("b"), line).empty() &&
          !on_remote(line)) {
        broken.push_back("both machines and the remote lost " + line);
      }
    }
  }
  for (const std::string& line : typed) {
    if (held.contains(line)) continue;
    for (std::string machine : {"a", "b"}) {
      if (files_holding(w.clone(machine) / "notes", line).empty()) {
        broken.push_back(machine + " lacks " + line);
      }
    }
    if (!on_remote(line)) broken.push_back("the remote lacks " + line);
  }
  if (!w.world.git("grep -l -F -- " + sh_quote(w.home().string()) + " main", origin).empty()) {
    broken.push_back("a path of a machine reached the remote");
  }
  return broken;
}

}  // namespace penlore::testing
