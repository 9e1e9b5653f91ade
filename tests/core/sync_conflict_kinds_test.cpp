// Every kind of conflict git reports, made by two machines that sync one
// bare remote, one of them working with plain file operations as another
// tool would: after both have synced twice, every line either side typed is
// in some file on both machines and on the remote, no file holds a conflict
// marker that neither side typed, and each conflict copy is named in the
// answer of the sync that made it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conflict_markers_in.h"
#include "git_fixtures.h"
#include "two_machines.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/merge/merge_conflicts.h"
#include "sync/remote/remote_history.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::sh_quote;
using testing::shell_output;

using Action = std::function<void(const fs::path& clone)>;

struct ConflictKind {
  const char* name;
  // The files both machines start from ("->" in a value makes a link).
  std::map<std::string, std::string> base;
  Action a;  // syncs first
  Action b;  // offline meanwhile, syncs second
  // Text that must survive: typed on A, typed on B.
  std::vector<std::string> tokens;
  // Further checks of the merged working tree of a machine.
  Action check = [](const fs::path&) {};
  // A file stands at two names afterwards, and a sync must say so.
  bool duplicates = false;
  // Lines a side typed that read as conflict markers.
  std::set<std::string> typed_markers = {};
  // git merges the two sides cleanly: the later commits are replayed on
  // the earlier ones (no merge commit), and no sync keeps or tells anything.
  bool clean = false;
};

void put(const fs::path& clone, const std::string& rel, const std::string& text) {
  std::error_code ec;
  fs::remove_all(clone / rel, ec);
  if (text.rfind("->", 0) == 0) {
    fs::create_directories((clone / rel).parent_path());
    fs::create_symlink(text.substr(2), clone / rel);
  } else {
    testing::write_file(clone / rel, text);
  }
}

void append(const fs::path& clone, const std::string& rel, const std::string& line) {
  put(clone, rel, testing::read_file(clone / rel) + line + "\n");
}

void move(const fs::path& clone, const std::string& from, const std::string& to) {
  fs::create_directories((clone / to).parent_path());
  fs::rename(clone / from, clone / to);
}

void remove(const fs::path& clone, const std::string& rel) { fs::remove_all(clone / rel); }

void make_executable(const fs::path& clone, const std::string& rel) {
  fs::permissions(clone / rel, fs::perms::owner_exec, fs::perm_options::add);
}

// Three notes in a project folder, as the directory-rename rows start.
const std::map<std::string, std::string> kProject = {
    {"notes/manual/proj/one.md", "# One\n\nfirst\n"},
    {"notes/manual/proj/two.md", "# Two\n\nsecond\n"},
    {"notes/manual/proj/three.md", "# Three\n\nthird\n"}};

// A small binary file (a PNG header, NUL bytes) that carries `token`.
std::string png_with(const std::string& token) {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + token + std::string("\0\x01\x02", 3);
}

const std::string kRunbook = "# Runbook\n\none\ntwo\nthree\n";

// An imported image and its companion note, as the import writes them.
const std::string kImage = "imports/20261201-diagram.png";
std::string companion(const std::string& date) {
  return "---\ndate: " + date + "\nsource: import\ntype: image\noriginal: diagram.png\n---\n\n"
         "![diagram.png](20261201-diagram.png)\n";
}

// Every image copy beside `image` has a note of its own that links it, and
// the note at the image's name links the image at that name.
void each_picture_has_its_note(const fs::path& clone) {
  EXPECT_NE(testing::read_file(clone / (kImage + ".md")).find("](20261201-diagram.png)"),
            std::string::npos);
  int copies = 0;
  for (const auto& entry : fs::directory_iterator(clone / "imports")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".conflict-") == std::string::npos || !name.ends_with(".png")) continue;
    ++copies;
    const std::string note = testing::read_file(entry.path().string() + ".md");
    EXPECT_NE(note.find("](" + name + ")"), std::string::npos) << name << "\n" << note;
    EXPECT_EQ(note.find("](20261201-diagram.png)"), std::string::npos) << note;
  }
  EXPECT_EQ(copies, 1) << clone;
}

std::vector<ConflictKind> conflict_kinds() {
  return {
      {"RenameHereEditThere",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "A-appended");
         move(c, "notes/manual/Runbook.md", "notes/manual/Operations.md");
       },
       [](const fs::path& c) { append(c, "notes/manual/Runbook.md", "B-appended"); },
       {"A-appended", "B-appended"}},
      {"EditHereRenameThere",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) { append(c, "notes/manual/Runbook.md", "A-appended"); },
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "B-appended");
         move(c, "notes/manual/Runbook.md", "notes/manual/Operations.md");
       },
       {"A-appended", "B-appended"}},
      {"RenameIntoAnotherFolderAndEdit",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "A-appended");
         move(c, "notes/manual/Runbook.md", "notes/scratch/Runbook.md");
       },
       [](const fs::path& c) {
         put(c, "notes/manual/Runbook.md", "# Runbook\n\nB-rewritten\n");
       },
       {"A-appended", "B-rewritten"}},
      {"DeleteHereEditThere",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) { remove(c, "notes/manual/Runbook.md"); },
       [](const fs::path& c) { append(c, "notes/manual/Runbook.md", "B-appended"); },
       {"B-appended"}},
      {"EditHereDeleteThere",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) { append(c, "notes/manual/Runbook.md", "A-appended"); },
       [](const fs::path& c) { remove(c, "notes/manual/Runbook.md"); },
       {"A-appended"}},
      {"RenameHereDeleteThere",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "A-appended");
         move(c, "notes/manual/Runbook.md", "notes/manual/Operations.md");
       },
       [](const fs::path& c) { remove(c, "notes/manual/Runbook.md"); },
       {"A-appended"}},
      {"RenameOnBothSidesToOtherNames",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "A-appended");
         move(c, "notes/manual/Runbook.md", "notes/manual/Ops-A.md");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "B-appended");
         move(c, "notes/manual/Runbook.md", "notes/manual/Ops-B.md");
       },
       {"A-appended", "B-appended"},
       [](const fs::path&) {},
       /*duplicates=*/true},
      {"TwoNotesRenamedIntoOneName",
       {{"notes/manual/a.md", "# Alpha\n\nalpha body\n"}, {"notes/manual/b.md", "# Beta\n\nbeta body\n"}},
       [](const fs::path& c) {
         append(c, "notes/manual/b.md", "A-line-in-beta");
         move(c, "notes/manual/a.md", "notes/manual/c.md");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/a.md", "B-line-in-alpha");
         move(c, "notes/manual/b.md", "notes/manual/c.md");
       },
       {"A-line-in-beta", "B-line-in-alpha", "alpha body", "beta body"}},
      {"RenamedAndEditedThereNewNoteAtTheNameHere",
       {{"notes/manual/a.md", "# Alpha\n\nalpha body\n"}},
       [](const fs::path& c) {
         append(c, "notes/manual/a.md", "A-line");
         move(c, "notes/manual/a.md", "notes/manual/b.md");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/a.md", "B-line");
         put(c, "notes/manual/b.md", "# Another\n\nB-new-note\n");
       },
       {"A-line", "B-line", "B-new-note"}},
      {"FolderRenamedDifferentlyOnBothSides",
       kProject,
       [](const fs::path& c) {
         append(c, "notes/manual/proj/one.md", "A-in-one");
         move(c, "notes/manual/proj", "notes/manual/projA");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/proj/two.md", "B-in-two");
         move(c, "notes/manual/proj", "notes/manual/projB");
       },
       {"A-in-one", "B-in-two", "third"},
       [](const fs::path&) {},
       /*duplicates=*/true},
      {"FolderRenamedThereNewNoteInItHere",
       kProject,
       [](const fs::path& c) {
         move(c, "notes/manual/proj", "notes/manual/project");
         append(c, "notes/manual/project/three.md", "A-in-three");
       },
       [](const fs::path& c) {
         put(c, "notes/manual/proj/four.md", "# Four\n\nB-new-in-old-folder\n");
         append(c, "notes/manual/proj/three.md", "B-in-three");
       },
       {"A-in-three", "B-new-in-old-folder", "B-in-three", "first", "second"}},
      {"FolderRenamedHereNoteMovedOutThere",
       kProject,
       [](const fs::path& c) {
         append(c, "notes/manual/proj/one.md", "A-in-one");
         move(c, "notes/manual/proj", "notes/scratch/proj");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/proj/one.md", "B-in-one");
         move(c, "notes/manual/proj/one.md", "notes/manual/one.md");
       },
       {"A-in-one", "B-in-one", "second", "third"},
       [](const fs::path&) {},
       /*duplicates=*/true},
      {"ModeChangedHereEditedThere",
       {{"notes/manual/run.sh", "#!/bin/sh\necho base\n"}},
       [](const fs::path& c) {
         append(c, "notes/manual/run.sh", "echo A-line");
         make_executable(c, "notes/manual/run.sh");
       },
       [](const fs::path& c) { append(c, "notes/manual/run.sh", "echo B-line"); },
       {"A-line", "B-line"}},
      {"CaseOnlyRenameHereEditedThere",
       {{"notes/manual/readme.md", "# Readme\n\nbase\n"}},
       [](const fs::path& c) {
         append(c, "notes/manual/readme.md", "A-line");
         move(c, "notes/manual/readme.md", "notes/manual/README.md");
       },
       [](const fs::path& c) { append(c, "notes/manual/readme.md", "B-line"); },
       {"A-line", "B-line"}},
      {"DeletedThereRenamedAndEditedHere",
       {{"notes/manual/Runbook.md", kRunbook}},
       [](const fs::path& c) { remove(c, "notes/manual/Runbook.md"); },
       [](const fs::path& c) {
         append(c, "notes/manual/Runbook.md", "B-appended");
         move(c, "notes/manual/Runbook.md", "notes/scratch/Runbook.md");
       },
       {"B-appended"}},
      {"AddedOnBothSides",
       {},
       [](const fs::path& c) { put(c, "notes/manual/Ideas.md", "# Ideas\n\nA-added\n"); },
       [](const fs::path& c) { put(c, "notes/manual/Ideas.md", "# Ideas\n\nB-added\n"); },
       {"A-added", "B-added"}},
      {"FileReplacedByAFolderHereEditedThere",
       {{"notes/manual/topic", "topic file\n"}},
       [](const fs::path& c) {
         remove(c, "notes/manual/topic");
         put(c, "notes/manual/topic/inside.md", "A-inside\n");
       },
       [](const fs::path& c) { append(c, "notes/manual/topic", "B-appended"); },
       {"A-inside", "B-appended"}},
      {"FolderReplacedByAFileHereEditedThere",
       {{"notes/manual/topic/inside.md", "inside\n"}},
       [](const fs::path& c) {
         remove(c, "notes/manual/topic");
         put(c, "notes/manual/topic", "A-file\n");
       },
       [](const fs::path& c) { append(c, "notes/manual/topic/inside.md", "B-appended"); },
       {"A-file", "B-appended"}},
      {"FileReplacedByALinkHereEditedThere",
       {{"notes/manual/Runbook.md", kRunbook}, {"notes/manual/Other.md", "other\n"}},
       [](const fs::path& c) { put(c, "notes/manual/Runbook.md", "->Other.md"); },
       [](const fs::path& c) { append(c, "notes/manual/Runbook.md", "B-appended"); },
       {"B-appended"}},
      {"EditedHereReplacedByALinkThere",
       {{"notes/manual/Runbook.md", kRunbook}, {"notes/manual/Other.md", "other\n"}},
       [](const fs::path& c) { append(c, "notes/manual/Runbook.md", "A-appended"); },
       [](const fs::path& c) { put(c, "notes/manual/Runbook.md", "->Other.md"); },
       {"A-appended"}},
      {"LinkReplacedByFilesOnBothSides",
       {{"notes/manual/Runbook.md", "->Other.md"}, {"notes/manual/Other.md", "other\n"}},
       [](const fs::path& c) { put(c, "notes/manual/Runbook.md", "A-file\n"); },
       [](const fs::path& c) { put(c, "notes/manual/Runbook.md", "B-file\n"); },
       {"A-file", "B-file"}},
      {"BinaryChangedOnBothSides",
       {{"imports/diagram.png", png_with("base-picture")}},
       [](const fs::path& c) { put(c, "imports/diagram.png", png_with("A-picture")); },
       [](const fs::path& c) { put(c, "imports/diagram.png", png_with("B-picture")); },
       {"A-picture", "B-picture"}},
      {"ImageAndItsNoteChangedOnBothSides",
       {{kImage, png_with("base-picture")}, {kImage + ".md", companion("2026-12-01T09:00:00+00:00")}},
       [](const fs::path& c) {
         put(c, kImage, png_with("A-picture"));
         put(c, kImage + ".md", companion("2026-12-02T09:00:00+00:00"));
       },
       [](const fs::path& c) {
         put(c, kImage, png_with("B-picture"));
         put(c, kImage + ".md", companion("2026-12-03T09:00:00+00:00"));
       },
       {"A-picture", "B-picture", "2026-12-03T09:00:00"},
       each_picture_has_its_note},
      {"ImageChangedOnBothSidesItsNoteNot",
       {{kImage, png_with("base-picture")}, {kImage + ".md", companion("2026-12-01T09:00:00+00:00")}},
       [](const fs::path& c) { put(c, kImage, png_with("A-picture")); },
       [](const fs::path& c) { put(c, kImage, png_with("B-picture")); },
       {"A-picture", "B-picture"},
       each_picture_has_its_note},
      {"FolderRenamedTwoWaysOneNoteEditedOnBoth",
       kProject,
       [](const fs::path& c) {
         append(c, "notes/manual/proj/one.md", "A-in-one");
         move(c, "notes/manual/proj", "notes/manual/projA");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/proj/one.md", "B-in-one");
         move(c, "notes/manual/proj", "notes/manual/projB");
       },
       {"A-in-one", "B-in-one", "second", "third"},
       [](const fs::path&) {},
       /*duplicates=*/true},
      // The note A moves into proj, edited, follows the folder B renamed,
      // where B's own note took its name; B edited it at the old name.
      {"MovedHereIntoAFolderRenamedThereWhereANoteTookTheName",
       {{"notes/manual/x.md", "# X\n\nx body\n"},
        {"notes/manual/proj/one.md", "# One\n\nfirst\n"},
        {"notes/manual/proj/two.md", "# Two\n\nsecond\n"}},
       [](const fs::path& c) {
         append(c, "notes/manual/x.md", "A-in-x");
         move(c, "notes/manual/x.md", "notes/manual/proj/x.md");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/x.md", "B-in-x");
         move(c, "notes/manual/proj", "notes/manual/project");
         put(c, "notes/manual/project/x.md", "# Other\n\nB-new-note\n");
       },
       {"A-in-x", "B-in-x", "B-new-note", "first", "second"}},
      // One note renamed two ways: by A into proj, which B renamed, so that
      // git follows A's name into B's folder; both edited it.
      {"RenamedTwoWaysOneNameInAFolderRenamedThere",
       {{"notes/manual/x.md", "# X\n\nx body\n"},
        {"notes/manual/proj/one.md", "# One\n\nfirst\n"},
        {"notes/manual/proj/two.md", "# Two\n\nsecond\n"}},
       [](const fs::path& c) {
         append(c, "notes/manual/x.md", "A-in-x");
         move(c, "notes/manual/x.md", "notes/manual/proj/x1.md");
       },
       [](const fs::path& c) {
         append(c, "notes/manual/x.md", "B-in-x");
         move(c, "notes/manual/proj", "notes/manual/project");
         move(c, "notes/manual/x.md", "notes/manual/x2.md");
       },
       {"A-in-x", "B-in-x", "first", "second"},
       [](const fs::path&) {},
       /*duplicates=*/true},
      // A note moved into a folder that the other side renamed goes where
      // the folder went, as git's own merge puts it, and nothing is told.
      {"NoteMovedThereIntoAFolderRenamedHere",
       {{"notes/manual/loose.md", "# Loose\n\nloose body\n"},
        {"notes/manual/proj/one.md", "# One\n\nfirst\n"},
        {"notes/manual/proj/two.md", "# Two\n\nsecond\n"}},
       [](const fs::path& c) { move(c, "notes/manual/proj", "notes/manual/project"); },
       [](const fs::path& c) {
         move(c, "notes/manual/loose.md", "notes/manual/proj/loose.md");
         put(c, "notes/manual/proj/three.md", "# Three\n\nB-new-in-old-folder\n");
       },
       {"loose body", "B-new-in-old-folder", "first", "second"},
       [](const fs::path& c) {
         EXPECT_TRUE(fs::exists(c / "notes/manual/project/loose.md")) << c;
         EXPECT_TRUE(fs::exists(c / "notes/manual/project/three.md")) << c;
         EXPECT_FALSE(fs::exists(c / "notes/manual/proj")) << c;
       },
       /*duplicates=*/false,
       {},
       /*clean=*/true},
      {"NoteMovedHereIntoAFolderRenamedThere",
       {{"notes/manual/loose.md", "# Loose\n\nloose body\n"},
        {"notes/manual/proj/one.md", "# One\n\nfirst\n"},
        {"notes/manual/proj/two.md", "# Two\n\nsecond\n"}},
       [](const fs::path& c) {
         move(c, "notes/manual/loose.md", "notes/manual/proj/loose.md");
         put(c, "notes/manual/proj/three.md", "# Three\n\nA-new-in-old-folder\n");
       },
       [](const fs::path& c) { move(c, "notes/manual/proj", "notes/manual/project"); },
       {"loose body", "A-new-in-old-folder", "first", "second"},
       [](const fs::path& c) {
         EXPECT_TRUE(fs::exists(c / "notes/manual/project/loose.md")) << c;
         EXPECT_TRUE(fs::exists(c / "notes/manual/project/three.md")) << c;
         EXPECT_FALSE(fs::exists(c / "notes/manual/proj")) << c;
       },
       /*duplicates=*/false,
       {},
       /*clean=*/true},
      // A Markdown heading underlined with '=' on each side is no marker.
      {"SetextHeadingsOnBothSides",
       {{"notes/manual/agenda.md", "Agenda\n\nitem one\nitem two\n"}},
       [](const fs::path& c) {
         put(c, "notes/manual/agenda.md",
             "Monday\n=======\n\n" + testing::read_file(c / "notes/manual/agenda.md"));
       },
       [](const fs::path& c) {
         append(c, "notes/manual/agenda.md", "\nFriday\n=======\nB-friday-line");
       },
       {"Monday", "Friday", "B-friday-line", "item two"},
       [](const fs::path& c) {
         const std::string agenda = testing::read_file(c / "notes/manual/agenda.md");
         EXPECT_NE(agenda.find("Monday\n=======\n"), std::string::npos) << agenda;
         EXPECT_NE(agenda.find("Friday\n=======\nB-friday-line"), std::string::npos) << agenda;
       },
       /*duplicates=*/false,
       {},
       /*clean=*/true},
      // Dividers of '=' and arrows run on into a word, on each side.
      {"DividersAndArrowLinesOnBothSides",
       {{"notes/manual/log.txt", "log\nentry one\nentry two\n"}},
       [](const fs::path& c) {
         put(c, "notes/manual/log.txt",
             "=======\n==========\n>>>>>>>quoted-by-A\n" +
                 testing::read_file(c / "notes/manual/log.txt"));
       },
       [](const fs::path& c) { append(c, "notes/manual/log.txt", "=======\n<<<<<<<arrow-by-B"); },
       {">>>>>>>quoted-by-A", "<<<<<<<arrow-by-B", "entry two"},
       [](const fs::path&) {},
       /*duplicates=*/false,
       {},
       /*clean=*/true},
      // A note that shows what a conflict looks like keeps its example,
      // in the note and in the copy of the version that lost the name.
      {"TypedConflictMarkersInANoteEditedOnBothSides",
       {{"notes/manual/howto.md",
         "# Conflicts\n\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> feature\n\nstatus: open\n"}},
       [](const fs::path& c) {
         put(c, "notes/manual/howto.md",
             "# Conflicts\n\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> feature\n\nstatus: "
             "A-closed\n");
       },
       [](const fs::path& c) {
         put(c, "notes/manual/howto.md",
             "# Conflicts\n\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> feature\n\nstatus: "
             "B-reviewing\n");
       },
       {"A-closed", "B-reviewing", "<<<<<<< HEAD", ">>>>>>> feature"},
       [](const fs::path&) {},
       /*duplicates=*/false,
       {"<<<<<<< HEAD", "=======", ">>>>>>> feature"}},
  };
}

void PrintTo(const ConflictKind& kind, std::ostream* out) { *out << kind.name; }

// Two machines, A and B, with clones of one bare remote.
class SyncConflictKindsTest : public ::testing::TestWithParam<ConflictKind> {
 protected:
  void SetUp() override { machines.set_up(); }

  std::string git(const std::string& args, const fs::path& dir) { return machines.git(args, dir); }
  SyncOutcome sync(const fs::path& clone, const std::string& message) {
    return machines.sync(clone, message);
  }
  // The working-tree files of `clone` (links and .git aside) that hold
  // `token`, as bytes.
  std::string files_holding(const fs::path& clone, const std::string& token) {
    return shell_output("cd " + sh_quote(clone) + " && grep -r -l -a -F --exclude-dir=.git " +
                        "--exclude-dir=.metadata " + sh_quote(token) + " . | sort");
  }
  std::string tip_files_holding(const std::string& token) {
    return git("grep -l -a -F " + sh_quote(token) + " main", origin);
  }

  testing::TwoMachines machines;
  const fs::path& origin = machines.origin;
  const fs::path& a = machines.a;
  const fs::path& b = machines.b;
  std::string& log = machines.log;
};

TEST_P(SyncConflictKindsTest, BothSidesSurviveTwoSyncsOnEachMachine) {
  const ConflictKind& kind = GetParam();
  for (const auto& [rel, text] : kind.base) put(a, rel, text);
  put(a, "notes/manual/start.md", "start\n");
  sync(a, "base");
  sync(b, kSetupCommitMessage);  // B joins as a new machine does
  ASSERT_EQ(git("rev-parse HEAD", b), git("rev-parse main", origin)) << log;

  kind.a(a);
  std::vector<SyncOutcome> outcomes;
  outcomes.push_back(sync(a, "a-change"));
  kind.b(b);
  outcomes.push_back(sync(b, "b-change"));
  outcomes.push_back(sync(a, "a-again"));
  outcomes.push_back(sync(b, "b-again"));

  EXPECT_EQ(git("rev-parse HEAD", a), git("rev-parse main", origin)) << log;
  EXPECT_EQ(git("rev-parse HEAD", b), git("rev-parse main", origin)) << log;
  EXPECT_EQ(git("status --porcelain", a), "") << log;
  EXPECT_EQ(git("status --porcelain", b), "") << log;

  // No marker but those a side typed, in the tip or on either machine.
  EXPECT_EQ(testing::marker_lines_in_tree(origin, "main", kind.typed_markers),
            std::vector<std::string>())
      << log;
  for (const fs::path& clone : {a, b}) {
    EXPECT_EQ(testing::marker_lines_in_files(clone, kind.typed_markers), std::vector<std::string>())
        << clone << "\n"
        << log;
  }

  for (const std::string& token : kind.tokens) {
    EXPECT_NE(tip_files_holding(token), "") << token << "\n" << log;
    EXPECT_NE(files_holding(a, token), "") << token << " on A\n" << log;
    EXPECT_NE(files_holding(b, token), "") << token << " on B\n" << log;
  }

  // Each conflict copy in the tip was named by the sync that made it, and
  // nothing was named that the tip lacks.
  std::set<std::string> named;
  for (const SyncOutcome& outcome : outcomes) {
    for (KeptKind kind : {KeptKind::local_copy, KeptKind::other_copy}) {
      for (const std::string& path : outcome.kept.paths(kind)) named.insert(path);
    }
    // The other machine's commits name it: its copies carry its name.
    for (const std::string& path : outcome.kept.paths(KeptKind::other_copy)) {
      EXPECT_NE(path.find("-" + short_host_name()), std::string::npos) << path;
    }
  }
  std::set<std::string> in_tip;
  for (const std::string& path : [&] {
         std::vector<std::string> paths;
         std::string listed = git("ls-tree -r --name-only main", origin);
         size_t start = 0;
         while (start < listed.size()) {
           size_t end = listed.find('\n', start);
           if (end == std::string::npos) end = listed.size();
           paths.push_back(listed.substr(start, end - start));
           start = end + 1;
         }
         return paths;
       }()) {
    if (path.find(".conflict-") != std::string::npos) in_tip.insert(path);
    // A side git moved aside is a named copy, not a "~HEAD" file.
    EXPECT_EQ(path.find('~'), std::string::npos) << path << "\n" << log;
  }
  EXPECT_EQ(named, in_tip) << log;
  // A file left at two names is named too, with both names.
  size_t duplicates = 0;
  for (const SyncOutcome& outcome : outcomes) {
    for (const KeptEntry& entry : outcome.kept.entries) {
      if (entry.kind != KeptKind::duplicate) continue;
      ++duplicates;
      EXPECT_NE(git("cat-file -e main:" + sh_quote(entry.path) + " && echo ok", origin), "");
      EXPECT_NE(git("cat-file -e main:" + sh_quote(entry.original) + " && echo ok", origin), "");
    }
  }
  EXPECT_EQ(duplicates > 0, kind.duplicates) << log;
  if (kind.clean) {
    for (const SyncOutcome& outcome : outcomes) EXPECT_TRUE(outcome.kept.empty()) << log;
    EXPECT_EQ(git("log --merges --format=%s main", origin), "") << log;
  }
  kind.check(a);
  kind.check(b);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SyncConflictKindsTest, ::testing::ValuesIn(conflict_kinds()),
                         [](const ::testing::TestParamInfo<ConflictKind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace penlore
