// A sync over an SSH connection whose uplink carries a few kilobytes a
// second: real git, a private sshd on 127.0.0.1 and a relay before it
// (slow_link.h). A push that keeps moving goes through however long the
// link needs; the upload outlasts what used to end it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "git_fixtures.h"
#include "private_sshd.h"
#include "slow_link.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

class SlowLinkSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateSshd::find_sshd()) {
      GTEST_SKIP() << "sshd is not installed (Debian's openssh-server, which scripts/install-deps.sh "
                      "installs): the syncs over a slow link are not run";
    }
    testing::write_git_identity(home.path());
    sshd = std::make_unique<testing::PrivateSshd>();
  }

  void TearDown() override { unsetenv("PENLORE_GIT_TIMEOUT_SECS"); }

  // Commits a note of `note_bytes` that git can hardly compress and syncs it
  // through a link that carries `bytes_per_second` up; the remote must then
  // hold this machine's commit.
  void expect_synced_over_link(size_t bytes_per_second, size_t note_bytes) {
    testing::SlowLink link(sshd->port(), bytes_per_second);
    const fs::path root = home.data_dir();
    const fs::path origin = home.path() / "origin.git";
    sshd->set_up_data_dir(root, origin, link.port());
    ASSERT_TRUE(create_layout(root).ok());
    testing::write_file(root / "notes/manual/large.md", incompressible_text(note_bytes));

    ::testing::internal::CaptureStderr();
    auto outcome = commit_and_sync(root, "large");
    const std::string lines = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->pushed) << outcome->push_error.value_or("") << "\n" << lines;
    EXPECT_EQ(testing::shell_output("git -C " + testing::sh_quote(origin.string()) + " rev-parse -q --verify main"),
              testing::shell_output("git -C " + testing::sh_quote(root.string()) + " rev-parse HEAD"));
    EXPECT_GE(link.carried_up(), note_bytes * 3 / 4);
  }

  // Lines of letters and digits drawn at random: six bits of every byte are
  // news to the compressor.
  static std::string incompressible_text(size_t bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(79);
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) {
      text += (text.size() + 1) % 77 == 0 ? '\n' : kAlphabet[random() % kAlphabet.size()];
    }
    return text + "\n";
  }

  testing::TempHome home;
  std::unique_ptr<testing::PrivateSshd> sshd;
};

// 80 KB at 4,000 bytes a second: the server says nothing for the twenty
// seconds it takes (sshd widens the channel's window only every 96 KB it
// has taken), and a keep-alive sent meanwhile waits behind the pack. A
// keep-alive that gave up after 15 s ended this push at every sync.
TEST_F(SlowLinkSyncTest, AKeepAliveAnsweredOnlyAfterTheUploadDoesNotEndIt) {
  expect_synced_over_link(4000, 80 * 1024);
}

// 0.5 MB at 40 KB a second under an idle limit of 4 s: the shared
// connection's master takes the whole pack from git at once and the
// kernel's send queue holds most of it for longer than the limit, while no
// process reads or writes a byte. That queue leaving is the push's
// progress; a runner blind to it ended the push as a silent server's.
TEST_F(SlowLinkSyncTest, AnUploadHeldInTheSendQueueLongerThanTheIdleLimitGoesOn) {
  setenv("PENLORE_GIT_TIMEOUT_SECS", "4", 1);
  expect_synced_over_link(40 * 1000, 512 * 1024);
}

}  // namespace
}  // namespace penlore
