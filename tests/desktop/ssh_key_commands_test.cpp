// The SSH key commands over real key files in a temporary HOME.
#include "commands/sync/ssh_key_commands.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "command_call.h"
#include "expect_error.h"
#include "lib/json.h"
#include "ssh_fixtures.h"
#include "storage/files/config.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// Gives each test its own HOME, with keys under .ssh and the data directory under root. Nothing is
// created up front, so a test that writes no files sees a machine with neither keys nor
// configuration.
class SshKeyCommandsTest : public ::testing::Test {
 protected:
  fs::path ssh() const { return home.path() / ".ssh"; }
  // Saves a configuration that names the private key; the command under test derives the name of
  // the public file from it. A failed ASSERT here only leaves this helper, and the test goes on.
  void configure_key(const fs::path& key) {
    Config config;
    config.git.branch = "main";
    config.git.ssh_key_path = key.string();
    fs::create_directories(root);
    ASSERT_TRUE(save_config(config, config_path(root)));
  }

  testing::TempHome home;
  // Declared after home, since members are initialized in order and this one reads home.
  fs::path root = home.data_dir();
};

// Files are added from the lowest priority to the highest, so each new one must take over from the
// last: id_ed25519.pub wins over id_rsa.pub, which wins over id_ecdsa.pub.
TEST_F(SshKeyCommandsTest, PublicKeyFromTheDefaultNamesInOrder) {
  testing::expect_error(get_ssh_public_key(root), "No SSH public key found");
  write_file(ssh() / "id_ecdsa.pub", "ssh-ecdsa AAAAc me\n");
  EXPECT_EQ(get_ssh_public_key(root).value(), "ssh-ecdsa AAAAc me");
  // The blank line and the spaces around the key must be trimmed from the answer.
  write_file(ssh() / "id_rsa.pub", "\n ssh-rsa AAAAr me \n");
  EXPECT_EQ(get_ssh_public_key(root).value(), "ssh-rsa AAAAr me");
  write_file(ssh() / "id_ed25519.pub", "ssh-ed25519 AAAAe me\n");
  EXPECT_EQ(get_ssh_public_key(root).value(), "ssh-ed25519 AAAAe me");

  // The first name that exists decides, also when it cannot be read.
  fs::remove(ssh() / "id_ed25519.pub");
  // A dangling link: the name is there but its target is not. The readable id_rsa.pub and
  // id_ecdsa.pub must not be returned in its place.
  fs::create_symlink(ssh() / "nowhere", ssh() / "id_ed25519.pub");
  testing::expect_error(get_ssh_public_key(root), "No such file or directory");
  fs::remove(ssh() / "id_ed25519.pub");
  // A pipe named like a key is refused without blocking on it.
  ASSERT_EQ(mkfifo((ssh() / "id_ed25519.pub").c_str(), 0600), 0);
  // Opening a pipe for reading waits for a writer, so the file type has to be checked before the
  // open; otherwise this call would hang.
  testing::expect_error(get_ssh_public_key(root), "Not a file");
}

// A default key is present throughout, so an answer of AAAAe shows that the configured path was
// not used. With only the private half of "work" on disk, the lookup must fail rather than return
// that default.
TEST_F(SshKeyCommandsTest, ConfiguredKeyHasNoFallback) {
  write_file(ssh() / "id_ed25519.pub", "ssh-ed25519 AAAAe me\n");
  write_file(ssh() / "work", "private\n");
  configure_key(ssh() / "work");
  testing::expect_error(get_ssh_public_key(root), "No such file or directory");
  write_file(ssh() / "work.pub", "ssh-ed25519 AAAAwork me\n");
  EXPECT_EQ(get_ssh_public_key(root).value(), "ssh-ed25519 AAAAwork me");
  // A configuration that cannot be read falls back to the default names.
  write_file(config_path(root), "broken [");
  EXPECT_EQ(get_ssh_public_key(root).value(), "ssh-ed25519 AAAAe me");
}

// With both keys encrypted, they are still listed but neither is recommended. Once id_rsa is made
// again without a passphrase, it is recommended although it stays second in the list, behind the
// encrypted id_ed25519.
TEST_F(SshKeyCommandsTest, ScanRecommendsTheFirstUnencryptedKeyWhenNoneIs) {
  testing::make_ssh_key(ssh() / "id_ed25519", "passphrase");
  testing::make_ssh_key(ssh() / "id_rsa", "passphrase");
  SshKeySuggestion all_encrypted = scan_ssh_keys("git@github.com:me/notes.git");
  ASSERT_EQ(all_encrypted.candidates.size(), 2u);
  EXPECT_FALSE(all_encrypted.candidates[0].recommended);
  EXPECT_FALSE(all_encrypted.candidates[1].recommended);
  EXPECT_EQ(all_encrypted.recommended_key_path, std::nullopt);
  EXPECT_EQ(all_encrypted.deploy_keys_url, "https://github.com/me/notes/settings/keys");

  // Both halves of the pair are removed, so nothing of the encrypted key is left beside the new
  // one.
  fs::remove(ssh() / "id_rsa");
  fs::remove(ssh() / "id_rsa.pub");
  testing::make_ssh_key(ssh() / "id_rsa");
  SshKeySuggestion second = scan_ssh_keys("https://github.com/me/notes.git");
  ASSERT_EQ(second.candidates.size(), 2u);
  EXPECT_FALSE(second.candidates[0].recommended);
  EXPECT_TRUE(second.candidates[1].recommended);
  EXPECT_EQ(second.recommended_key_path, (ssh() / "id_rsa").string());
  // The same repository over https gets no deploy-keys link, whereas the git@ form above did.
  EXPECT_EQ(second.deploy_keys_url, std::nullopt);
  Json json = second;
  EXPECT_EQ(json.at("candidates").at(1).at("source"), "default_name");
}

// The new key is returned to the caller only: it is not written into a configuration, and its name
// is not one of the defaults, so the public key lookup still finds nothing.
TEST_F(SshKeyCommandsTest, GeneratedKeyIsRecommendedAndConfigUntouched) {
  auto key = generate_ssh_key("git@example.com:me/notes.git");
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key->source, "generated");
  EXPECT_TRUE(key->recommended);
  EXPECT_TRUE(fs::is_regular_file(key->path));
  EXPECT_EQ(get_ssh_public_key(root).error(), "No SSH public key found");
  EXPECT_FALSE(fs::exists(config_path(root)));
}

// Calls the commands by name with JSON arguments, as opposed to the direct C++ calls above, and so
// also checks the argument name gitUrl and the field names and order of the answer.
TEST_F(SshKeyCommandsTest, RowsReadTheirKeys) {
  EXPECT_EQ(testing::command_error("get_ssh_public_key"), "No SSH public key found");
  EXPECT_EQ(
      json_text(testing::command_result("scan_ssh_keys", {{"gitUrl", "git@gitee.com:me/r.git"}})),
      R"({"candidates":[],"recommended_key_path":null,"deploy_keys_url":"https://gitee.com/me/r/keys"})");
  Json generated = testing::command_result("generate_ssh_key", {{"gitUrl", "git@h:me/r.git"}});
  EXPECT_EQ(generated["source"], "generated");
  EXPECT_EQ(generated["reason"], "Generated for Penlore setup");
  // A later scan (the key step's Refresh) offers and recommends it; a host
  // whose key page is unknown gets no deploy-keys link.
  Json rescan = testing::command_result("scan_ssh_keys", {{"gitUrl", "git@h:me/r.git"}});
  ASSERT_EQ(rescan["candidates"].size(), 1u);
  EXPECT_EQ(rescan["candidates"][0]["path"], generated["path"]);
  EXPECT_EQ(rescan["recommended_key_path"], generated["path"]);
  EXPECT_TRUE(rescan["deploy_keys_url"].is_null());
}

}  // namespace
}  // namespace penlore
