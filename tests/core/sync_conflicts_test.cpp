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
#include "sync/merge_conflicts.h"
#include "sync/remote_history.h"
#include "temp_home.h"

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
    return git("grep -l -F " + sh_quote(text) + " main", origin);
  }

  testing::TwoMachines machines;
  const fs::path& origin = machines.origin;
  const fs::path& a = machines.a;
  const fs::path& b = machines.b;
  std::string& log = machines.log;
};

TEST_F(SyncConflictsTest, NothingEitherMachineWroteLeavesTheTip) {
  const std::string five = "one\ntwo\nthree\nfour\nfive\n";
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
  ASSERT_EQ(git("rev-parse HEAD", b), git("rev-parse main", origin));

  // Machine A.
  write(a, "notes/manual/same-line.md", "# Same\n\nshared line A-same\n");
  write(a, "notes/manual/lines.md", "one A-lines\ntwo\nthree\nfour\nfive\n");
  fs::remove(a / "notes/manual/edit-delete.md");
  write(a, "notes/manual/delete-edit.md", "delete here, edit there A-edited\n");
  fs::rename(a / "notes/manual/rename-edit.md", a / "notes/manual/renamed-by-a.md");
  fs::rename(a / "notes/manual/rename-rename.md", a / "notes/manual/rr-a.md");
  write(a, "notes/manual/three-1.md", "first A-three\n");
  write(a, "notes/manual/three-2.md", "second A-three-2\n");
  write(a, "notes/manual/updated.md",
        "---\ntitle: Updated\nupdated: 2026-02-02T10:00:00+00:00\n---\n\nbody A-update\n");
  auto a_scratch = create_scratch_note(a, "A-scratch");
  ASSERT_TRUE(a_scratch.ok());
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
  SyncOutcome b_outcome = sync(b, "b-edits");
  sync(a, "a-again");

  // Both machines and the remote agree.
  EXPECT_EQ(git("rev-parse HEAD", a), git("rev-parse main", origin)) << log;
  EXPECT_EQ(git("rev-parse HEAD", b), git("rev-parse main", origin)) << log;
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
  EXPECT_EQ(files_holding("B-rename-edit"), "main:notes/manual/renamed-by-a.md");
  EXPECT_EQ(files_holding("renamed twice"), "main:notes/manual/rr-a.md\nmain:notes/manual/rr-b.md");

  // B's answer names every conflict copy, and each is in the tip.
  const std::string host = short_host_name();
  std::set<std::string> originals;
  for (const std::string& copy : b_outcome.kept.paths(KeptKind::local_copy)) {
    EXPECT_NE(git("cat-file -e main:" + sh_quote(copy) + " && echo ok", origin), "") << copy;
    EXPECT_NE(copy.find(".conflict-"), std::string::npos) << copy;
    EXPECT_NE(copy.find("-" + host + ".md"), std::string::npos) << copy;
    originals.insert(copy.substr(0, copy.find(".conflict-")));
    // Titled as what it is, wherever a title is derived; the body as it was.
    const std::string text = git("show main:" + sh_quote(copy), origin);
    const std::optional<std::string> original = conflict_copy_original(copy);
    ASSERT_TRUE(original.has_value()) << copy;
    EXPECT_EQ(front_matter_value(text, "conflict_copy_of"), original) << text;
    const std::string title = derive_title(copy, text);
    EXPECT_NE(title.find(" (conflict copy, " + host + ", "), std::string::npos) << title;
    EXPECT_NE(text.find("B-"), std::string::npos) << text;
  }
  // Both machines created the day's first scratch note offline: one name.
  ASSERT_EQ(*a_scratch, *b_scratch);
  const std::string scratch = a_scratch->substr(0, a_scratch->size() - 3);
  EXPECT_EQ(originals, (std::set<std::string>{"notes/manual/same-line", "notes/manual/three-1",
                                              "notes/manual/updated", scratch}))
      << log;
  EXPECT_EQ(b_outcome.kept.paths(KeptKind::kept_deleted_here),
            std::vector<std::string>{"notes/manual/delete-edit.md"});
  EXPECT_EQ(b_outcome.kept.paths(KeptKind::kept_edited_here),
            std::vector<std::string>{"notes/manual/edit-delete.md"});
  const std::string summary = conflict_summary(b_outcome.kept);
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
    EXPECT_EQ(derive_title("notes/manual/a.conflict-s-box.md", marked),
              *front_matter_value(marked, "title"));
  }
  // A file that only carries a title is still titled by its heading.
  EXPECT_EQ(derive_title("x.md", "---\ntitle: Front\n---\n\n# Heading\n"), "Heading");
  EXPECT_EQ(conflict_copy_original("notes/a.conflict-20261213T161500-box.md"), "notes/a.md");
  EXPECT_EQ(conflict_copy_original("README.conflict-20261213T161500-2-box"), "README");
  EXPECT_EQ(conflict_copy_original("v1.2/x.tar.conflict-s-h.gz"), "v1.2/x.tar.gz");
  EXPECT_EQ(conflict_copy_original("notes/a.md"), std::nullopt);
}

TEST(ConflictCopyPath, SitsBesideTheFileWithItsExtension) {
  EXPECT_EQ(conflict_copy_path("notes/manual/a.md", "20261213T161500", "box"),
            "notes/manual/a.conflict-20261213T161500-box.md");
  EXPECT_EQ(conflict_copy_path("README", "20261213T161500", "box"),
            "README.conflict-20261213T161500-box");
  EXPECT_EQ(conflict_copy_path("notes/.hidden", "20261213T161500", "box"),
            "notes/.hidden.conflict-20261213T161500-box");
  EXPECT_EQ(conflict_copy_path("v1.2/x.tar.gz", "s", "h"), "v1.2/x.tar.conflict-s-h.gz");
}

}  // namespace
}  // namespace penlore
