#include "utils/ssh_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fifo.h"
#include "ssh_fixtures.h"
#include "temp_home.h"
#include "utils/ssh_config.h"
#include "utils/ssh_key_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::read_file;
using testing::run_shell;
using testing::write_file;

// A stand-in pair: a private file that is not an OpenSSH key, and a public half.
void fake_key(const fs::path& path) {
  write_file(path, "private\n");
  write_file(fs::path(path.string() + ".pub"), "ssh-ed25519 AAAA " + path.filename().string() + "\n");
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(SshUrls, HostSettingsPageAndKind) {
  struct Case {
    std::string url;
    std::optional<std::string> host;
    std::optional<std::string> page;
    bool ssh;
  };
  const std::vector<Case> cases = {
      {"git@github.com:a/b.git", "github.com", "https://github.com/a/b/settings/keys", true},
      {"git@github.com:a/b.git.git", "github.com", "https://github.com/a/b/settings/keys", true},
      {"git@gitlab.com:g/p.git", "gitlab.com", "https://gitlab.com/g/p/-/settings/repository",
       true},
      {"git@gitee.com:u/r.git", "gitee.com", "https://gitee.com/u/r/keys", true},
      // Only the three services' pages are known: a self-hosted server's
      // page, or one made of an ssh:// port, is not guessed.
      {"git@git.example.org:team/r.git", "git.example.org", std::nullopt, true},
      {"git@GitHub.com:a/b.git", "GitHub.com", std::nullopt, true},
      {"git@github.com:", "github.com", std::nullopt, true},
      {"ssh://git@example.com/team/r.git", "example.com", std::nullopt, true},
      {"ssh://git@example.com:2222/team/r.git", "example.com", std::nullopt, true},
      {"ssh://example.com/team/r.git", std::nullopt, std::nullopt, true},
      {"https://github.com/a/b.git", std::nullopt, std::nullopt, false},
      {"https://user@github.com/a/b.git", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remote_host(c.url), c.host) << c.url;
    EXPECT_EQ(key_settings_url(c.url), c.page) << c.url;
    EXPECT_EQ(is_ssh_url(c.url), c.ssh) << c.url;
  }
}

TEST(SshUrls, SanitizeKeyLabel) {
  EXPECT_EQ(sanitize_key_label("github.com"), "github_com");
  EXPECT_EQ(sanitize_key_label("Host-01"), "Host_01");
  EXPECT_EQ(sanitize_key_label("gït.例"), "g_t__");
  EXPECT_EQ(sanitize_key_label(""), "");
}

TEST(SshHostPattern, Rules) {
  struct Case {
    const char* pattern;
    const char* host;
    bool matches;
  };
  const Case cases[] = {
      {"github.com", "GitHub.COM", true},    {"GITHUB.COM", "github.com", true},
      {"github.com", "github.co", false},    {"*", "anything", true},
      {"*.example.com", "a.example.com", true}, {"*.example.com", "a.Example.com", false},
      {"Work.*", "Work.example.com", true},  {"Work.*", "work.example.com", false},
      {"*lab*", "gitlab.com", true},         {"*lab*", "github.com", false},
      {"git*b.c*", "github.com", true},      {"git*b.c*", "xgithub.com", false},
      {"g*t*m", "github.com", true},         {"g*t*o", "github.com", false},
      {"!github.com", "github.com", false},  {"git?ub.com", "github.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ssh_host_pattern_matches(c.pattern, c.host), c.matches)
        << c.pattern << " vs " << c.host;
  }
}

constexpr const char* kConfig =
    "# personal settings\n"
    "IdentityFile ~/.ssh/global_key   # before any Host: every host\n"
    "\n"
    "Host *.example.com\n"
    "  IdentityFile ~/.ssh/example_key\n"
    "HOST GitHub.COM\r\n"
    "  identityfile \"~/.ssh/github_key\"\n"
    "Match all\n"
    "  IdentityFile ~/.ssh/after_match\n"
    "Host *\n"
    "  IdentityFile %d/.ssh/star_key\n"
    "Host Work.*\n"
    "  IdentityFile ~/.ssh/work_key\n"
    "Host *lab*\n"
    "  IdentityFile ~/.ssh/lab_key\n"
    "Host other\n"
    "  IdentityFile ~/.ssh/missing_key\n"
    "  IdentityFile=~/.ssh/other_key\n"
    "  IdentityFile ~/.ssh/other_key\n";

class SshConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(ssh() / "config", kConfig);
    for (const char* name : {"global_key", "example_key", "github_key", "after_match",
                             "star_key", "work_key", "lab_key", "other_key"}) {
      fake_key(ssh() / name);
    }
  }
  fs::path ssh() const { return home_.path() / ".ssh"; }
  TempHome home_;
};

TEST_F(SshConfigFixture, IdentityFilesPerHost) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names(config_identity_files(std::string("github.com"))),
            (V{"global_key", "github_key", "after_match", "star_key"}));
  EXPECT_EQ(names(config_identity_files(std::string("gitlab.com"))),
            (V{"global_key", "star_key", "lab_key"}));
  EXPECT_EQ(names(config_identity_files(std::string("Work.example.com"))),
            (V{"global_key", "example_key", "star_key", "work_key"}));
  EXPECT_EQ(names(config_identity_files(std::nullopt)),
            (V{"global_key", "example_key", "github_key", "after_match", "star_key", "work_key",
               "lab_key", "other_key"}));
  // "~/" and "%d" both resolve inside the home folder.
  EXPECT_EQ(config_identity_files(std::string("github.com")).front(), ssh() / "global_key");
  EXPECT_EQ(config_identity_files(std::string("github.com")).back(), ssh() / "star_key");
}

TEST_F(SshConfigFixture, CandidatesSourcesAndOneRecommendedKey) {
  fs::remove(ssh() / "github_key");
  fs::remove(ssh() / "github_key.pub");
  testing::make_ssh_key(ssh() / "github_key");
  fs::remove(ssh() / "example_key");
  fs::remove(ssh() / "example_key.pub");
  testing::make_ssh_key(ssh() / "example_key", "secret passphrase");
  fs::remove(ssh() / "lab_key.pub");  // no public half: not offered
  testing::make_ssh_key(ssh() / "id_ed25519");
  fake_key(ssh() / "id_ecdsa");
  auto candidates = find_ssh_key_candidates("git@github.com:me/notes.git");
  struct Expected {
    const char* name;
    const char* source;
    const char* reason;
    bool recommended;
    bool encrypted;
  };
  const std::vector<Expected> expected = {
      {"global_key", "ssh_config", "Configured for host github.com", true, false},
      {"github_key", "ssh_config", "Configured for host github.com", false, false},
      {"after_match", "ssh_config", "Configured for host github.com", false, false},
      {"star_key", "ssh_config", "Configured for host github.com", false, false},
      {"example_key", "ssh_config", "Configured in ~/.ssh/config", false, true},
      {"work_key", "ssh_config", "Configured in ~/.ssh/config", false, false},
      {"other_key", "ssh_config", "Configured in ~/.ssh/config", false, false},
      {"id_ed25519", "default_name", "Found in ~/.ssh/id_ed25519", false, false},
      {"id_ecdsa", "default_name", "Found in ~/.ssh/id_ecdsa", false, false},
  };
  ASSERT_EQ(candidates.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& c = candidates[i];
    const auto& e = expected[i];
    EXPECT_EQ(c.path, (ssh() / e.name).string()) << i;
    EXPECT_EQ(c.source, e.source) << e.name;
    EXPECT_EQ(c.reason, std::string(e.reason)) << e.name;
    EXPECT_EQ(c.recommended, e.recommended) << e.name;
    EXPECT_EQ(c.encrypted, e.encrypted) << e.name;
  }
  std::string public_key = read_file(ssh() / "github_key.pub");
  EXPECT_EQ(candidates[1].public_key, public_key.substr(0, public_key.find_last_not_of("\n") + 1));
}

TEST(SshCandidates, EncryptedRecommendedKeyLeavesNoneRecommended) {
  TempHome home;
  testing::make_ssh_key(home.path() / ".ssh" / "id_ed25519", "passphrase");
  testing::make_ssh_key(home.path() / ".ssh" / "id_rsa");
  auto candidates = find_ssh_key_candidates("https://github.com/me/notes.git");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_TRUE(candidates[0].encrypted);
  EXPECT_FALSE(candidates[0].recommended);
  EXPECT_FALSE(candidates[1].encrypted);
  EXPECT_FALSE(candidates[1].recommended);
  EXPECT_EQ(recommended_key_path("https://github.com/me/notes.git"),
            home.path() / ".ssh" / "id_ed25519");
}

TEST(SshCandidates, DefaultKeyWithoutSshFolderOrConfig) {
  TempHome home;
  EXPECT_EQ(default_key_path(), std::nullopt);
  EXPECT_TRUE(find_ssh_key_candidates("git@github.com:a/b.git").empty());
  fake_key(home.path() / ".ssh" / "id_rsa");
  EXPECT_EQ(default_key_path(), home.path() / ".ssh" / "id_rsa");
}

// The scan runs for the settings page: a FIFO in a key's or the
// configuration's place is not waited on, a huge file not read.
TEST(SshCandidates, AFifoOrAHugeFileInAKeysPlaceDoesNotHoldTheScan) {
  TempHome home;
  const fs::path ssh = home.path() / ".ssh";
  fs::create_directories(ssh);
  testing::make_fifo(ssh / "id_ed25519");
  write_file(ssh / "id_ed25519.pub", "ssh-ed25519 AAAA fifo\n");
  testing::make_fifo(ssh / "config");
  write_file(ssh / "id_rsa.pub", "ssh-rsa AAAA huge\n");
  fs::resize_file((write_file(ssh / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n"), ssh / "id_rsa"),
                  200ull << 20);
  const auto candidates = testing::returns_promptly(
      ssh / "id_ed25519", [] { return find_ssh_key_candidates("git@github.com:me/notes.git"); });
  EXPECT_EQ(candidates.size(), 2u);
  EXPECT_EQ(key_needs_passphrase(ssh / "id_ed25519").error(), "Not a file");
  EXPECT_EQ(key_needs_passphrase(ssh / "id_rsa").error(),
            "File too large: 209715200 bytes (max 1048576 bytes)");
}

TEST(SshKeyFile, PublicKeyAppendsPubToTheWholeName) {
  TempHome home;
  fs::path key = home.path() / ".ssh" / "id_ed25519.work";
  write_file(key, "private");
  write_file(home.path() / ".ssh" / "id_ed25519.work.pub", "  ssh-ed25519 AAAAwork me\n\n");
  write_file(home.path() / ".ssh" / "id_ed25519.pub", "ssh-ed25519 AAAAother me\n");
  auto public_key = read_public_key(key);
  ASSERT_TRUE(public_key.ok()) << public_key.error();
  EXPECT_EQ(*public_key, "ssh-ed25519 AAAAwork me");
  EXPECT_FALSE(read_public_key(home.path() / "missing").ok());
}

TEST(SshKeyFile, PassphraseDetection) {
  TempHome home;
  fs::path dir = home.path() / "keys";
  testing::make_ssh_key(dir / "plain");
  testing::make_ssh_key(dir / "locked", "correct horse");
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const std::string end = "-----END OPENSSH PRIVATE KEY-----\n";
  struct Case {
    std::string name;
    std::string text;  // empty: use the real key of that name
    std::optional<bool> encrypted;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"plain", "", false, ""},
      {"locked", "", true, ""},
      {"leading_blank", "\n\n" + begin + "AAAA\n" + end, false, ""},
      {"old_format",
       "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nAAAA\n"
       "-----END RSA PRIVATE KEY-----\n",
       true, ""},
      {"none_none", begin + "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUA\r\n  AAAEbm9uZQAAAAA=\n" + end, false,
       ""},
      {"cipher", begin + "b3BlbnNzaC1rZXktdjEAAAAACmFlczI1Ni1jdHIAAAAGYmNyeXB0\n" + end, true, ""},
      {"no_magic", begin + "bm90LW9wZW5zc2gta2V5LXYxLWRhdGE=\n" + end, false, ""},
      {"empty_body", begin + end, std::nullopt, "invalid OpenSSH private key"},
      {"bad_char", begin + "b3Bl*nNz\n" + end, std::nullopt, "invalid base64 character"},
      {"bad_length", begin + "b3BlbnN\n" + end, std::nullopt, "invalid base64 length"},
      {"short_cipher", begin + "b3BlbnNzaC1rZXktdjEAAAAACm5vbmU=\n" + end, std::nullopt,
       "invalid OpenSSH private key cipher"},
      {"missing_kdf", begin + "b3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n" + end, std::nullopt,
       "invalid OpenSSH private key kdf"},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) write_file(dir / c.name, c.text);
    auto result = key_needs_passphrase(dir / c.name);
    if (c.encrypted) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
      EXPECT_EQ(*result, *c.encrypted) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
  EXPECT_FALSE(key_needs_passphrase(dir / "missing").ok());
}

}  // namespace
}  // namespace penlore
