/*
 * Puts two clones of one bare remote through a round of clashing edits, then tests the parts that
 * settle such clashes: marker detection, names and titles of conflict copies, and the summary
 * text. The two-machine test depends on its order: both start from one commit, A syncs first, B
 * edits offline and syncs second, so B is the side that merges and its SyncOutcome is the one
 * examined. The marker and naming tests share a smaller fixture that builds three commits in one
 * repository and writes merge results as trees, with no sync run. The remaining tests call
 * functions on literal text and paths.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "git_fixtures.h"
#include "two_machines.h"
#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/files/notes.h"
#include "storage/index/document_fields.h"
#include "sync/commit_sync.h"
#include "sync/merge/conflict_copy_names.h"
#include "sync/merge/merge_conflicts.h"
#include "sync/remote/remote_history.h"
#include "sync/merge/remote_wins_merge.h"
#include "temp_home.h"
#include "utils/datetime.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

// Two machines, A and B, with clones of one bare remote.
class SyncConflictsTest : public ::testing::Test {
 protected:
  void SetUp() override { machines.set_up(); }

  std::string git(const std::string& args, const fs::path& dir) { return machines.git(args, dir); }
  void write(const fs::path& clone, const std::string& rel, const std::string& text) {
    testing::write_file(clone / rel, text);
  }
  SyncOutcome sync(const fs::path& clone, const std::string& message) {
    return machines.sync(clone, message);
  }
  // Every file of the remote's tip that holds `text`.
  std::string files_holding(const std::string& text) {
    // Grepping a revision instead of a working tree makes git put "main:" before each path, which
    // is why the exact comparisons below carry that prefix. The text is matched literally (-F),
    // and no match gives an empty string.
    return git("grep -l -F " + sh_quote(text) + " main", origin);
  }

  testing::TwoMachines machines;
  // These references are bound to members of `machines`, so `machines` has to stay declared above
  // them: members are initialized in the order of declaration.
  const fs::path& origin = machines.origin;
  const fs::path& a = machines.a;
  const fs::path& b = machines.b;
  std::string& log = machines.log;
};

TEST_F(SyncConflictsTest, NothingEitherMachineWroteLeavesTheTip) {
  // Five lines, so that an edit of the first and an edit of the last have unchanged lines between
  // them and git can merge both into one file.
  const std::string five = "one\ntwo\nthree\nfour\nfive\n";
  // Each file stands for one way two machines can meet, and its name says which. They are
  // independent, so one sync of B has to settle all of them at once.
  const std::map<std::string, std::string> base = {
      {"notes/manual/same-line.md", "# Same\n\nshared line\n"},
      {"notes/manual/lines.md", five},
      {"notes/manual/edit-delete.md", "edit here, delete there\n"},
      {"notes/manual/delete-edit.md", "delete here, edit there\n"},
      {"notes/manual/rename-edit.md", five},
      {"notes/manual/rename-rename.md", "renamed twice\n"},
      {"notes/manual/three-1.md", "first\n"},
      {"notes/manual/three-2.md", "second\n"},
      {"notes/manual/three-3.md", "third\n"},
      {"notes/manual/updated.md",
       "---\ntitle: Updated\nupdated: 2026-01-01T10:00:00+00:00\n---\n\nbody\n"},
  };
  for (const auto& [rel, text] : base) write(a, rel, text);
  sync(a, "base");
  sync(b, kSetupCommitMessage);  // B joins as a new machine does
  // Without a shared starting commit the edits below would not be two changes of one base, so the
  // test stops here if B did not arrive at the remote's tip.
  ASSERT_EQ(git("rev-parse HEAD", b), git("rev-parse main", origin));

  // Machine A.
  write(a, "notes/manual/same-line.md", "# Same\n\nshared line A-same\n");
  // A changes line one and B line five, so this file merges without a copy and is absent from the
  // set of originals expected below.
  write(a, "notes/manual/lines.md", "one A-lines\ntwo\nthree\nfour\nfive\n");
  // Deleted on A and edited on B: the edit wins, and B's sync reports the path as
  // kept_edited_here. The next file is the mirror case, edited on A and deleted on B, reported as
  // kept_deleted_here.
  fs::remove(a / "notes/manual/edit-delete.md");
  write(a, "notes/manual/delete-edit.md", "delete here, edit there A-edited\n");
  // Renamed without an edit, so git sees an exact rename and can carry B's change of the old name
  // over to the new one.
  fs::rename(a / "notes/manual/rename-edit.md", a / "notes/manual/renamed-by-a.md");
  // B renames the same file to rr-b.md. Neither name is dropped, so the text is expected at both.
  fs::rename(a / "notes/manual/rename-rename.md", a / "notes/manual/rr-a.md");
  // Only three-1 is changed by both machines. three-2 is changed by A alone and three-3 by B
  // alone, so those two must come through without a copy.
  write(a, "notes/manual/three-1.md", "first A-three\n");
  write(a, "notes/manual/three-2.md", "second A-three-2\n");
  // Both sides change the `updated` line and the body. B's stamp, 02-03, is later than A's 02-02,
  // yet B's version still ends up as the copy: the fetched version holds the name, whichever is
  // newer.
  write(a, "notes/manual/updated.md",
        "---\ntitle: Updated\nupdated: 2026-02-02T10:00:00+00:00\n---\n\nbody A-update\n");
  auto a_scratch = create_scratch_note(a, "A-scratch");
  ASSERT_TRUE(a_scratch.ok());
  // A's edits must reach the remote before B syncs. That makes A's versions the fetched ones and
  // B's the local ones in the outcome checked below.
  sync(a, "a-edits");

  // Machine B, offline meanwhile.
  write(b, "notes/manual/same-line.md", "# Same\n\nshared line B-same\n");
  write(b, "notes/manual/lines.md", "one\ntwo\nthree\nfour\nfive B-lines\n");
  write(b, "notes/manual/edit-delete.md", "edit here, delete there B-edited\n");
  fs::remove(b / "notes/manual/delete-edit.md");
  write(b, "notes/manual/rename-edit.md", "one\ntwo\nthree\nfour\nfive B-rename-edit\n");
  fs::rename(b / "notes/manual/rename-rename.md", b / "notes/manual/rr-b.md");
  write(b, "notes/manual/three-1.md", "first B-three\n");
  write(b, "notes/manual/three-3.md", "third B-three-3\n");
  write(b, "notes/manual/updated.md",
        "---\ntitle: Updated\nupdated: 2026-02-03T10:00:00+00:00\n---\n\nbody B-update\n");
  auto b_scratch = create_scratch_note(b, "B-scratch");
  ASSERT_TRUE(b_scratch.ok());
  // Only this outcome is kept, because the clash is settled in B's sync. The sync of A after it
  // brings the merged result back, so that both clones can be compared with the remote.
  SyncOutcome b_outcome = sync(b, "b-edits");
  sync(a, "a-again");

  // Both machines and the remote agree.
  EXPECT_EQ(git("rev-parse HEAD", a), git("rev-parse main", origin)) << log;
  EXPECT_EQ(git("rev-parse HEAD", b), git("rev-parse main", origin)) << log;
  // Equal commits alone would not show a file left changed or untracked in a working tree, so the
  // status has to be empty too.
  EXPECT_EQ(git("status --porcelain", a), "");
  EXPECT_EQ(git("status --porcelain", b), "");

  // Every commit either side made is in the history.
  const std::string subjects = git("log --all --format=%s", origin);
  for (const char* subject : {"base", "a-edits", "b-edits"}) {
    EXPECT_NE(subjects.find(subject), std::string::npos) << subject << "\n" << subjects;
  }
  // Every piece of text either side wrote is in the tip.
  for (const char* token : {"A-same", "B-same", "A-lines", "B-lines", "B-edited", "A-edited",
                            "B-rename-edit", "renamed twice", "A-three", "B-three", "A-three-2",
                            "B-three-3", "A-update", "B-update", "A-scratch", "B-scratch"}) {
    EXPECT_NE(files_holding(token), "") << token << "\n" << log;
  }
  // One path and no other: B's edit moved to the name A chose, and the old name did not come back
  // beside it.
  EXPECT_EQ(files_holding("B-rename-edit"), "main:notes/manual/renamed-by-a.md");
  EXPECT_EQ(files_holding("renamed twice"), "main:notes/manual/rr-a.md\nmain:notes/manual/rr-b.md");

  // B's answer names every conflict copy, and each is in the tip.
  const std::string host = short_host_name();
  // Holds the part of each copy's path before ".conflict-", so that the time stamp, which differs
  // from run to run, stays out of the comparison:
  // "notes/manual/same-line.conflict-<stamp>-<host>.md" becomes "notes/manual/same-line".
  std::set<std::string> originals;
  for (const std::string& copy : b_outcome.kept.paths(KeptKind::local_copy)) {
    EXPECT_NE(git("cat-file -e main:" + sh_quote(copy) + " && echo ok", origin), "") << copy;
    EXPECT_NE(copy.find(".conflict-"), std::string::npos) << copy;
    EXPECT_NE(copy.find("-" + host + ".md"), std::string::npos) << copy;
    originals.insert(copy.substr(0, copy.find(".conflict-")));
    // Titled as what it is, wherever a title is derived; the body as it was.
    const std::string text = git("show main:" + sh_quote(copy), origin);
    const std::optional<std::string> original = conflict_copy_original(copy);
    // Checked before the comparison below, since two absent optionals would compare equal and a
    // copy with no original on record would pass.
    ASSERT_TRUE(original.has_value()) << copy;
    EXPECT_EQ(front_matter_value(text, "conflict_copy_of"), original) << text;
    const std::string title = derive_title(copy, text);
    EXPECT_NE(title.find(" (conflict copy, " + host + ", "), std::string::npos) << title;
    EXPECT_NE(text.find("B-"), std::string::npos) << text;
  }
  // Both machines created the day's first scratch note offline: one name.
  ASSERT_EQ(*a_scratch, *b_scratch);
  // Drops the three characters of ".md" to get the same form as the entries of `originals`.
  const std::string scratch = a_scratch->substr(0, a_scratch->size() - 3);
  // Four originals: the three notes both machines changed in the same place and the scratch note
  // both created. The summary below must therefore begin with "kept 4 local versions".
  EXPECT_EQ(originals, (std::set<std::string>{"notes/manual/same-line", "notes/manual/three-1",
                                              "notes/manual/updated", scratch}))
      << log;
  EXPECT_EQ(b_outcome.kept.paths(KeptKind::kept_deleted_here),
            std::vector<std::string>{"notes/manual/delete-edit.md"});
  EXPECT_EQ(b_outcome.kept.paths(KeptKind::kept_edited_here),
            std::vector<std::string>{"notes/manual/edit-delete.md"});
  const std::string summary = conflict_summary(b_outcome.kept);
  // rfind with position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(summary.rfind("kept 4 local versions as conflict copies: ", 0), 0u) << summary;
  for (const std::string& copy : b_outcome.kept.paths(KeptKind::local_copy)) {
    EXPECT_NE(summary.find(copy), std::string::npos) << summary;
  }
  EXPECT_NE(summary.find("kept notes/manual/edit-delete.md, edited here and deleted on another "
                         "machine"),
            std::string::npos)
      << summary;
}

TEST(ConflictCopyText, TitlesTheCopyAndKeepsTheBody) {
  struct Case {
    const char* text;
    const char* marked;
  };
  // The three cases differ in where the title comes from. An existing title is extended in place;
  // front matter without one gets a title after its fields, here "a" from the file name, as the
  // body has no heading; a file with no front matter gets a new block titled from its heading. The
  // body after the front matter is the same in each.
  const Case cases[] = {
      {"---\ntitle: Plan\nupdated: x\n---\n\n# Heading\n",
       "---\ntitle: Plan (conflict copy, box, 2026-12-14 07:30)\nupdated: x\n"
       "conflict_copy_of: notes/manual/a.md\n---\n\n# Heading\n"},
      {"---\ndate: d\n---\n\nscratch text\n",
       "---\ndate: d\ntitle: a (conflict copy, box, 2026-12-14 07:30)\n"
       "conflict_copy_of: notes/manual/a.md\n---\n\nscratch text\n"},
      {"# Heading\n\nbody\n",
       "---\ntitle: Heading (conflict copy, box, 2026-12-14 07:30)\n"
       "conflict_copy_of: notes/manual/a.md\n---\n\n# Heading\n\nbody\n"},
  };
  for (const Case& c : cases) {
    const std::string marked =
        mark_conflict_copy(c.text, "notes/manual/a.md", "box", "2026-12-14 07:30");
    EXPECT_EQ(marked, c.marked) << c.text;
    // The copy's front matter title must win over a heading in its body. In the first case the
    // body still says "# Heading", but the derived title is the one starting with "Plan (conflict
    // copy".
    EXPECT_EQ(derive_title("notes/manual/a.conflict-s-box.md", marked),
              *front_matter_value(marked, "title"));
  }
  // A file that only carries a title is still titled by its heading.
  EXPECT_EQ(derive_title("x.md", "---\ntitle: Front\n---\n\n# Heading\n"), "Heading");
  // The way back from a copy's name: the part from ".conflict-" through the host is taken out and
  // the extension stays. A counter such as "-2" goes with it, dots elsewhere in the path are left
  // alone, and a path that is no copy gives nullopt.
  EXPECT_EQ(conflict_copy_original("notes/a.conflict-20261213T161500-box.md"), "notes/a.md");
  EXPECT_EQ(conflict_copy_original("README.conflict-20261213T161500-2-box"), "README");
  EXPECT_EQ(conflict_copy_original("v1.2/x.tar.conflict-s-h.gz"), "v1.2/x.tar.gz");
  EXPECT_EQ(conflict_copy_original("notes/a.md"), std::nullopt);
}

TEST(ConflictMarkerLines, AreGitsMarkersAndNoMarkdown) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string_view> markers;
  };
  // An opening or closing marker starts in the first column, has at least seven characters and
  // ends there or goes on with a blank. A line of "=" counts only when it stands alone between an
  // opening marker and a later closing one, so "<<<<<<< start" and "=======" with no end report
  // just the first. That rule is what spares Markdown headings. The "|||||||" line of a diff3
  // block is not reported, and a CR at the line's end is not part of the marker.
  const Case cases[] = {
      {"git's markers",
       "a\n<<<<<<< ours\nx\n=======\ny\n>>>>>>> theirs\nb\n",
       {"<<<<<<< ours", "=======", ">>>>>>> theirs"}},
      {"nested, eight characters",
       "<<<<<<< B\nnew\n=======\nold\n<<<<<<<< B:a.md\nB-line\n========\nA-line\n>>>>>>>> A:b.md\n"
       ">>>>>>> A\n",
       {"<<<<<<< B", "=======", "<<<<<<<< B:a.md", "========", ">>>>>>>> A:b.md", ">>>>>>> A"}},
      {"a marker alone on its line",
       "<<<<<<<\nx\n=======\ny\n>>>>>>>\n",
       {"<<<<<<<", "=======", ">>>>>>>"}},
      {"line ends of CRLF",
       "<<<<<<< ours\r\nx\r\n=======\r\ny\r\n>>>>>>> theirs\r\n",
       {"<<<<<<< ours", "=======", ">>>>>>> theirs"}},
      {"a diff3 block",
       "<<<<<<< ours\nx\n||||||| base\nw\n=======\ny\n>>>>>>> theirs\n",
       {"<<<<<<< ours", "=======", ">>>>>>> theirs"}},
      {"a setext heading", "Monday\n=======\n\nFriday\n=======\nline\n", {}},
      {"a divider longer than seven", "==========\ntext\n", {}},
      {"arrows run on into a word", ">>>>>>>quoted\n<<<<<<<arrow\n>>>>>>>>>deep\n", {}},
      {"six are too few", "<<<<<< a\n====== \n>>>>>> b\n", {}},
      {"an indented marker", " <<<<<<< a\n=======\n >>>>>>> b\n", {}},
      {"a separator with no block open", "=======\n>>>>>>> end\n", {">>>>>>> end"}},
      {"a separator in a block never closed", "<<<<<<< start\n=======\nrest\n", {"<<<<<<< start"}},
      {"a separator after the block closed",
       "<<<<<<< a\n>>>>>>> b\n=======\n",
       {"<<<<<<< a", ">>>>>>> b"}},
      {"a quote-like line with a blank", ">>>>>>> quoted\n", {">>>>>>> quoted"}},
      {"a separator with words after it",
       "<<<<<<< a\n======= not one\n>>>>>>> b\n",
       {"<<<<<<< a", ">>>>>>> b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(conflict_marker_lines(c.text), c.markers) << c.name;
  }
}

// Three commits of one repository, as a merge meets them: the common one,
// this machine's and the fetched one, each made from files (path, text;
// an empty text removes the file) on top of the common commit.
class MarkerGuardTest : public ::testing::Test {
 protected:
  using Files = std::map<std::string, std::string>;

  // The identity has to be written before the first commit, and the common commit made before the
  // other two, which both branch off main.
  void make(const Files& base, const Files& here, const Files& there) {
    testing::write_git_identity(home.path());
    ASSERT_EQ(testing::run_shell("git init -q -b main " + sh_quote(repo)), 0);
    sides.base = commit_files("main", base);
    sides.here = commit_files("here", here);
    sides.there = commit_files("there", there);
    auto opened = git2_open(repo.string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    handle = std::move(*opened);
  }

  // The common commit's tree with `files` put in.
  std::string tree_with(const Files& files) {
    // Starts from the common commit, not from either side, so a file that `files` leaves out has
    // its base text in the result.
    auto tree = commit_tree_id(handle.get(), sides.base);
    EXPECT_TRUE(tree.ok());
    std::vector<TreeChange> changes;
    for (const auto& [path, text] : files) {
      if (text.empty()) {
        changes.push_back({path, std::nullopt});
        continue;
      }
      auto blob = write_blob(handle.get(), text);
      EXPECT_TRUE(blob.ok());
      changes.push_back({path, TreeEntry{"100644", *blob}});
    }
    auto updated = update_tree(handle.get(), *tree, changes);
    EXPECT_TRUE(updated.ok()) << updated.error();
    return *updated;
  }

  // Answers with a placeholder instead of failing, so a missing file shows up as "(none)" in the
  // message of the comparison that uses it.
  std::string text_at(const std::string& tree, const std::string& path) {
    auto entry = tree_entry(handle.get(), tree, path);
    if (!entry) return "(none)";
    return read_blob(handle.get(), entry->id).value_or("(unreadable)");
  }

  // `repo` is built from `home`, so `home` must be declared first. Members are destroyed in
  // reverse order, which also lets go of `handle` before the home it lies in.
  testing::TempHome home;
  fs::path repo = home.path() / "repo";
  MergeSides sides;
  GitRepositoryPtr handle;

 private:
  std::string commit_files(const std::string& branch, const Files& files) {
    // Main is skipped because init has already put HEAD on it, and before the first commit there
    // is no main to branch from. The others start at main explicitly, so "there" is not stacked on
    // "here".
    if (branch != "main") git("checkout -q -b " + branch + " main");
    for (const auto& [path, text] : files) {
      if (text.empty()) {
        fs::remove(repo / path);
      } else {
        testing::write_file(repo / path, text);
      }
    }
    git("add -A .");
    // A side given no files has nothing to commit, as in the test of copy names. Without
    // --allow-empty that commit would fail and the id returned would be main's.
    git("commit -q --allow-empty -m " + branch);
    return git("rev-parse HEAD");
  }
  std::string git(const std::string& args) {
    return shell_output("git -C " + sh_quote(repo) + " " + args + " 2>&1");
  }
};

// This block and the next have the same shape and differ in their labels and text. Shape cannot
// tell a typed example from git's output; what the file's own versions contain can.
const std::string kTypedBlock =
    "# Howto\n\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> feature\n\n";
const std::string kGitsBlock =
    "# Note\n\n<<<<<<< 1234abcd\nhere-line\n=======\nthere-line\n>>>>>>> 5678ef01\n";

TEST_F(MarkerGuardTest, ANewMarkerIsOneNoVersionOfThatFileHad) {
  // This machine moves howto.md to another folder and edits it while the other edits it in place,
  // so its typed block is known under two names. No version of a.md has any marker.
  make({{"notes/a.md", "# Note\n\nbase\n"}, {"notes/howto.md", kTypedBlock + "base\n"}},
       {{"notes/a.md", "# Note\n\nhere-line\n"},
        {"notes/howto.md", ""},
        {"notes/moved/howto.md", kTypedBlock + "here\n"}},
       {{"notes/a.md", "# Note\n\nthere-line\n"}, {"notes/howto.md", kTypedBlock + "there\n"}});
  struct Case {
    const char* name;
    Files result;
    MergeResolution kept;
    std::vector<std::string> marked;
  };
  MergeResolution copy;
  // The copy's name is in none of the three commits. This entry is what ties it to notes/howto.md,
  // whose typed block it may then contain.
  copy.add(KeptKind::other_copy, "notes/howto.conflict-s-box.md", "notes/howto.md");
  // Each version of howto.md has one typed block. In the last case the result has two, made of the
  // very same lines, and must be reported: having seen a marker's text before is not enough, its
  // number counts as well.
  const Case cases[] = {
      {"git's block", {{"notes/a.md", kGitsBlock}}, {}, {"notes/a.md"}},
      {"a typed block at its own name", {{"notes/howto.md", kTypedBlock + "merged\n"}}, {}, {}},
      {"a typed block at a name a rename gave it",
       {{"notes/howto.md", ""}, {"notes/moved/howto.md", kTypedBlock + "here\nthere\n"}},
       {},
       {}},
      {"a typed block in a copy of its version",
       {{"notes/howto.conflict-s-box.md", kTypedBlock + "there\n"}},
       copy,
       {}},
      {"a block in a file unlike every version",
       {{"notes/other.md", "# Other\n\nlist\n<<<<<<< a\none\n=======\ntwo\n>>>>>>> b\nend\n"}},
       {},
       {"notes/other.md"}},
      {"a second typed block",
       {{"notes/howto.md", kTypedBlock + kTypedBlock + "merged\n"}},
       {},
       {"notes/howto.md"}},
  };
  for (const Case& c : cases) {
    auto marked =
        files_with_new_conflict_markers(repo, handle.get(), sides, tree_with(c.result), c.kept);
    ASSERT_TRUE(marked.ok()) << marked.error();
    EXPECT_EQ(*marked, c.marked) << c.name;
  }
}

TEST_F(MarkerGuardTest, AMarkedResultTakesTheFetchedVersionAndKeepsThisOneAsACopy) {
  make({{"notes/a.md", "# Note\n\nbase\n"}}, {{"notes/a.md", "# Note\n\nhere-line\n"}},
       {{"notes/a.md", "# Note\n\nthere-line\n"}});
  CarryChecker checker(repo, handle.get(), sides);
  MergeResolution resolved;
  // An entry from the earlier merge for the same path. It no longer holds once the file is
  // replaced, so exactly one entry, the new copy's, is expected at the end.
  resolved.add(KeptKind::kept_edited_here, "notes/a.md");
  ::testing::internal::CaptureStderr();
  auto kept = keep_versions_unmarked(
      repo, handle.get(), KeptTree{tree_with({{"notes/a.md", kGitsBlock}}), resolved}, checker);
  // Taken before the ASSERT that follows, since a failing ASSERT leaves the test at once and the
  // capture would stay open.
  const std::string told = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(kept.ok()) << kept.error();
  // The fetched version stands at the name whole, not a text joined from both sides. This
  // machine's line has to be found in the copy instead.
  EXPECT_EQ(text_at(kept->tree, "notes/a.md"), "# Note\n\nthere-line\n");
  const std::vector<std::string> copies = kept->kept.paths(KeptKind::local_copy);
  ASSERT_EQ(copies.size(), 1u) << conflict_summary(kept->kept);
  EXPECT_EQ(kept->kept.entries.size(), 1u) << conflict_summary(kept->kept);
  const std::string copied = text_at(kept->tree, copies[0]);
  EXPECT_NE(copied.find("here-line"), std::string::npos) << copied;
  // The copy must come from this machine's own version, not from the marked result, which has the
  // same line inside git's block.
  EXPECT_EQ(conflict_marker_lines(copied), std::vector<std::string_view>()) << copied;
  EXPECT_NE(told.find("conflict markers into notes/a.md"), std::string::npos) << told;
}

TEST(ConflictSummary, NamesTenPathsOfAKindAndCountsTheRest) {
  MergeResolution kept;
  // 300 paths give ten names and "290 more"; the 12 edited files give ten clauses and "2 more".
  // The other machine's copy is added last but told second, so the text is ordered by kind and not
  // by when entries were added.
  for (int i = 1; i <= 300; ++i)
    kept.add(KeptKind::local_copy, "notes/c" + std::to_string(i) + ".md");
  for (int i = 1; i <= 12; ++i)
    kept.add(KeptKind::kept_edited_here, "notes/e" + std::to_string(i) + ".md");
  kept.add(KeptKind::other_copy, "notes/o.md");
  const std::string summary = conflict_summary(kept);
  EXPECT_EQ(
      summary,
      "kept 300 local versions as conflict copies: notes/c1.md, notes/c2.md, notes/c3.md, "
      "notes/c4.md, notes/c5.md, notes/c6.md, notes/c7.md, notes/c8.md, notes/c9.md, "
      "notes/c10.md, and 290 more; kept 1 version from another machine as a conflict copy: "
      "notes/o.md; kept notes/e1.md, edited here and deleted on another machine; kept "
      "notes/e2.md, edited here and deleted on another machine; kept notes/e3.md, edited here "
      "and deleted on another machine; kept notes/e4.md, edited here and deleted on another "
      "machine; kept notes/e5.md, edited here and deleted on another machine; kept notes/e6.md, "
      "edited here and deleted on another machine; kept notes/e7.md, edited here and deleted "
      "on another machine; kept notes/e8.md, edited here and deleted on another machine; kept "
      "notes/e9.md, edited here and deleted on another machine; kept notes/e10.md, edited here "
      "and deleted on another machine; kept 2 more, edited here and deleted on another machine");
  // Ten are named in full.
  MergeResolution ten;
  // The limit itself: at exactly ten the list ends without an "and 0 more".
  for (int i = 1; i <= 10; ++i) ten.add(KeptKind::local_copy, "c" + std::to_string(i));
  EXPECT_EQ(conflict_summary(ten),
            "kept 10 local versions as conflict copies: c1, c2, c3, c4, c5, "
            "c6, c7, c8, c9, c10");
}

TEST(KeptKindNames, EveryKindHasItsOwnName) {
  std::set<std::string_view> names;
  // `count` ends the enumeration and is no kind itself, so a kind added before it is tested here
  // without a change to the loop.
  for (size_t i = 0; i < static_cast<size_t>(KeptKind::count); ++i) {
    const KeptKind kind = static_cast<KeptKind>(i);
    const std::string_view name = kept_kind_name(kind);
    // insert reports false in `second` for a name already in the set, which is how two kinds
    // sharing a name are caught. The line after needs the name to lead back to the same kind.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(kept_kind_of_name(name), kind) << name;
  }
  // Pins the exact spelling: this name is "copy", not the enumerator's own "local_copy".
  EXPECT_EQ(kept_kind_name(KeptKind::local_copy), "copy");
  EXPECT_EQ(kept_kind_name(KeptKind::local_folder), "local_folder");
}

TEST(ConflictCopyPath, SitsBesideTheFileWithItsExtension) {
  EXPECT_EQ(conflict_copy_path("notes/manual/a.md", "20261213T161500", "box"),
            "notes/manual/a.conflict-20261213T161500-box.md");
  EXPECT_EQ(conflict_copy_path("README", "20261213T161500", "box"),
            "README.conflict-20261213T161500-box");
  // The dot that begins a hidden file's name starts no extension, so the mark goes at the end. In
  // the next case only the last dot counts, and the one in the folder "v1.2" is ignored.
  EXPECT_EQ(conflict_copy_path("notes/.hidden", "20261213T161500", "box"),
            "notes/.hidden.conflict-20261213T161500-box");
  EXPECT_EQ(conflict_copy_path("v1.2/x.tar.gz", "s", "h"), "v1.2/x.tar.conflict-s-h.gz");
  // Cut to a limit in the original's part, at a character's end: "é" is two
  // bytes; an extension that leaves no room is cut with the name.
  EXPECT_EQ(conflict_copy_path("n/\xC3\xA9\xC3\xA9\xC3\xA9.md", "s", "h", 19),
            "n/\xC3\xA9.conflict-s-h.md");
  EXPECT_EQ(conflict_copy_path("n/ab.md", "s", "h", 20), "n/ab.conflict-s-h.md");
  // ".markdown-long" has 14 bytes and the mark 13, already over 20. The extension is therefore not
  // kept apart: the whole name is cut to the 7 bytes left, "a.markd", and the mark ends it.
  EXPECT_EQ(conflict_copy_path("n/a.markdown-long", "s", "h", 20), "n/a.markd.conflict-s-h");
}

// A copy's name is the first that nothing holds: no entry of any kind in
// the working tree, none in the tree being written, none given out already.
using ConflictCopyNamesTest = MarkerGuardTest;

TEST_F(ConflictCopyNamesTest, EachCopyGetsANameNothingHolds) {
  make({{"notes/a.md", "a\n"}}, {}, {});
  // One moment is used for both the expected names and the object under test, so the stamps agree
  // even if the clock moves on during the test.
  const TimePoint kept_at = now();
  const std::string stamp = local_time_text(kept_at, "%Y%m%dT%H%M%S");
  auto copy = [&](const std::string& stem, const std::string& after_stamp) {
    return "notes/" + stem + ".conflict-" + stamp + after_stamp + "-box.md";
  };
  const std::string tree = tree_with({{copy("b", ""), "in the tree written\n"}});
  testing::write_file(repo / copy("c", ""), "a file here\n");
  // The link's target does not exist, so a check that follows links would call this name free. The
  // entry itself still holds it.
  fs::create_symlink("nowhere", repo / copy("d", ""));
  ConflictCopyNames names(repo, handle.get(), tree, kept_at);
  // The order matters, because `names` remembers what it gave out: three requests for a.md get no
  // number, then "-2", then "-3". The names for b, c and d are held from the start, by the tree, a
  // file and a link, so their first request already gets "-2".
  const struct {
    std::string original;
    std::string copy;
  } cases[] = {
      {"notes/a.md", copy("a", "")},
      {"notes/a.md", copy("a", "-2")},
      {"notes/a.md", copy("a", "-3")},
      {"notes/b.md", copy("b", "-2")},
      {"notes/c.md", copy("c", "-2")},
      {"notes/d.md", copy("d", "-2")},
  };
  for (const auto& c : cases) EXPECT_EQ(names.free_name(c.original, "box"), c.copy) << c.original;
}

}  // namespace
}  // namespace penlore
