// A repository that a power cut or a failing disk left damaged is never
// acted on as if whole: the sync names what is damaged in git's words and
// the way out, and nothing is committed, pulled or pushed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "case_name.h"
#include "two_machines.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

// One way of damaging the repository and the words the sync must answer with. `damage` runs after
// a first successful sync, so it can count on a commit, the branch's file and the remote-tracking
// branch being there.
struct DamageCase {
  std::string name;
  // Damages machine A's repository.
  std::function<void(testing::TwoMachines&)> damage;
  // Looked for as a part of the error, so it can leave out what changes from run to run, such as
  // the object's id.
  std::string named;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Git stores a loose object in a folder named by the first two hex digits of its id, in a file
// named by the rest: id "ab12cd..." gives ".git/objects/ab/12cd...". The path is relative to the
// repository, and holds only while the object has not been packed.
std::string loose_object_of(testing::TwoMachines& w, const std::string& rev) {
  const std::string id = w.git("rev-parse " + rev, w.a);
  return ".git/objects/" + id.substr(0, 2) + "/" + id.substr(2);
}

class DamagedRepositoryTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override { w.set_up(); }
  testing::TwoMachines w;
};

TEST_P(DamagedRepositoryTest, IsNamedWithTheWayOutAndNothingMoves) {
  testing::write_file(w.a / "notes/manual/one.md", "# One\n\nfirst line\n");
  w.sync(w.a, "one");
  const std::string remote_before = w.git("rev-parse main", w.origin);
  GetParam().damage(w);
  // Taken after the damage because some cases overwrite this very file, and read as raw bytes
  // because git could not resolve a broken ref.
  const std::string branch_before = testing::read_file(w.a / ".git/refs/heads/main");
  // Gives the sync something to commit. Without a change, an unmoved branch could just mean there
  // was nothing to do.
  testing::write_file(w.a / "notes/manual/two.md", "# Two\n\ntyped after the damage\n");

  ::testing::internal::CaptureStderr();
  auto outcome = commit_and_sync(w.a, "two");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(outcome.ok()) << log;
  EXPECT_NE(outcome.error().find(GetParam().named), std::string::npos) << outcome.error();
  EXPECT_NE(outcome.error().find("`git fsck --full`"), std::string::npos) << outcome.error();
  EXPECT_EQ(testing::read_file(w.a / ".git/refs/heads/main"), branch_before);
  EXPECT_EQ(w.git("rev-parse main", w.origin), remote_before);
  EXPECT_EQ(testing::read_file(w.a / "notes/manual/two.md"), "# Two\n\ntyped after the damage\n");
}

const DamageCase kDamageCases[] = {
    {"the last commit's object file empty",
     [](testing::TwoMachines& w) {
       const std::string object = loose_object_of(w, "HEAD");
       // Git writes object files read-only, so the owner needs write permission before the file
       // can be emptied.
       fs::permissions(w.a / object, fs::perms::owner_write, fs::perm_options::add);
       testing::write_file(w.a / object, "");
     },
     "is empty"},
    {"the branch's file empty",
     [](testing::TwoMachines& w) { testing::write_file(w.a / ".git/refs/heads/main", ""); },
     "broken ref refs/heads/main (its file is empty)"},
    {"the branch's file holding no object id",
     [](testing::TwoMachines& w) {
       // The file is not empty here, so the expected words stop before the "(its file is empty)"
       // of the case above.
       testing::write_file(w.a / ".git/refs/heads/main", "\x01\x02garbage\n");
     },
     "broken ref refs/heads/main"},
    {"the remote-tracking branch's file empty",
     [](testing::TwoMachines& w) {
       // The local branch is still whole in this case and a commit could succeed, so the unchanged
       // branch file shows that the damage is found before anything is committed.
       testing::write_file(w.a / ".git/refs/remotes/origin/main", "");
     },
     "broken ref refs/remotes/origin/main"},
};

INSTANTIATE_TEST_SUITE_P(Damage, DamagedRepositoryTest, ::testing::ValuesIn(kDamageCases),
                         testing::case_name<DamageCase>);

}  // namespace
}  // namespace penlore
