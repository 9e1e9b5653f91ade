#include "utils/ssh_keygen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ssh_fixtures.h"
#include "temp_home.h"
#include "utils/ssh_key_file.h"
#include "utils/ssh_keys.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::read_file;
using testing::write_file;

TEST(SshKeygen, KeyForARemoteIsNamedForItsHost) {
  TempHome home;
  auto generated = generate_key_for_remote("git@github.com:a/b.git");
  ASSERT_TRUE(generated.ok()) << generated.error();
  fs::path key = home.path() / ".ssh" / "id_ed25519_penlore_github_com";
  EXPECT_EQ(generated->path, key.string());
  EXPECT_TRUE(fs::exists(key));
  EXPECT_EQ(generated->public_key + "\n", read_file(key.string() + ".pub"));
  EXPECT_TRUE(generated->public_key.starts_with("ssh-ed25519 "));
  // The comment names the machine, so that the server's key list tells
  // machines apart.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  EXPECT_TRUE(generated->public_key.ends_with(std::string(" penlore@") + host))
      << generated->public_key;
  EXPECT_EQ(generated->source, "generated");
  EXPECT_TRUE(generated->recommended);
  EXPECT_EQ(generated->reason, std::string("Generated for Penlore setup"));
  EXPECT_FALSE(generated->encrypted);
  EXPECT_EQ(key_needs_passphrase(key).value_or(true), false);
  EXPECT_EQ(fs::status(home.path() / ".ssh").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(SshKeygen, FirstFreeNameAndNoReplacement) {
  TempHome home;
  fs::path ssh = home.path() / ".ssh";
  // Without a host (HTTPS remote) the unlabelled name.
  auto plain = generate_key_for_remote("https://github.com/a/b.git");
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->path, (ssh / "id_ed25519_penlore").string());

  // The labelled name taken (only its public half present): the numbered
  // name, never the default key file of ssh itself, even when it is free.
  write_file(ssh / "id_ed25519_penlore_git_example_org.pub", "taken\n");
  auto second = create_ssh_key(std::string("git.example.org"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, ssh / "id_ed25519_penlore_git_example_org_1");
  EXPECT_FALSE(fs::exists(ssh / "id_ed25519"));
  auto third = create_ssh_key(std::string("git.example.org"));
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(*third, ssh / "id_ed25519_penlore_git_example_org_2");
  EXPECT_EQ(read_file(ssh / "id_ed25519_penlore_git_example_org.pub"), "taken\n");
}

// A key generated for a remote is what later scans of that remote offer and
// recommend, ahead of the user's default key; the scan for another host
// does not offer it.
TEST(SshKeygen, GeneratedKeyStaysListedAndRecommendedInLaterScans) {
  TempHome home;
  const fs::path ssh = home.path() / ".ssh";
  testing::make_ssh_key(ssh / "id_ed25519");
  const std::string url = "ssh://git@git.example.org:2222/team/notes.git";
  auto generated = generate_key_for_remote(url);
  ASSERT_TRUE(generated.ok()) << generated.error();
  for (int scan = 0; scan < 2; ++scan) {
    auto candidates = find_ssh_key_candidates(url);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].path, generated->path);
    EXPECT_EQ(candidates[0].source, "generated");
    EXPECT_EQ(candidates[0].reason, std::string("Generated for Penlore setup"));
    EXPECT_TRUE(candidates[0].recommended);
    EXPECT_EQ(candidates[0].public_key, generated->public_key);
    EXPECT_EQ(candidates[1].path, (ssh / "id_ed25519").string());
    EXPECT_FALSE(candidates[1].recommended);
    EXPECT_EQ(recommended_key_path(url), fs::path(generated->path));
  }
  auto elsewhere = find_ssh_key_candidates("git@github.com:me/notes.git");
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].path, (ssh / "id_ed25519").string());
  EXPECT_TRUE(elsewhere[0].recommended);
}

TEST(SshKeygen, EveryNameTakenIsRefusedWithoutTouchingAKey) {
  TempHome home;
  fs::path ssh = home.path() / ".ssh";
  write_file(ssh / "id_ed25519_penlore", "keep me");
  for (int n = 1; n <= 999; ++n) write_file(ssh / ("id_ed25519_penlore_" + std::to_string(n)), "");
  auto result = create_ssh_key(std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "SSH key already exists: " + (ssh / "id_ed25519_penlore").string());
  EXPECT_EQ(read_file(ssh / "id_ed25519_penlore"), "keep me");
  EXPECT_FALSE(fs::exists(ssh / "id_ed25519_penlore.pub"));
}

TEST(SshKeygen, ProgramFailures) {
  TempHome home;
  fs::path bin = home.path() / "bin";
  write_file(bin / "ssh-keygen", "#!/bin/sh\nexit 1\n");
  chmod((bin / "ssh-keygen").c_str(), 0755);
  setenv("PATH", bin.c_str(), 1);
  auto failed = create_ssh_key(std::nullopt);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "ssh-keygen failed");

  setenv("PATH", (home.path() / "empty").c_str(), 1);
  auto missing = generate_key_for_remote("git@github.com:a/b.git");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error(), "ssh-keygen failed");
  EXPECT_FALSE(missing.error().empty());
}

}  // namespace
}  // namespace penlore
