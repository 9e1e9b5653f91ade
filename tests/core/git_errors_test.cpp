#include "sync/git/git_errors.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>

#include "secrets/redact.h"
#include "sync/repository_state.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr const char* kSsh =
    "SSH authentication failed. Check that the selected public key is added to the Git host and "
    "that the private key does not require a passphrase; for background sync, generate a "
    "dedicated Penlore SSH key.";
constexpr const char* kGitToken =
    "Authentication failed. Check that the access token is valid and has read/write access to "
    "this repository.";
constexpr const char* kRejected =
    "Push was rejected by the remote. Check repository write permission and branch protection "
    "rules.";
constexpr const char* kTls =
    "TLS certificate verification failed. Check the network, proxy, or certificate "
    "configuration.";
constexpr const char* kNetwork =
    "Network connection failed. Check the network connection or proxy settings.";
constexpr const char* kTransport =
    "Git refuses or does not know the transport of this remote URL. Use an SSH (user@host:path "
    "or ssh://), HTTPS or file:// address, or a local path.";
constexpr const char* kHostKey =
    "SSH host key verification failed: the server's key is not the one this computer knows for "
    "it. If the server's key really changed, remove its old entry from ~/.ssh/known_hosts and sync "
    "again.";
constexpr const char* kNotRepository =
    "The remote is not a Git repository. Check the repository path in the remote URL; a folder "
    "used as a remote must hold a bare repository (git init --bare).";
constexpr const char* kHistory =
    "Remote history changed before push. Run sync again to fetch and merge the latest remote "
    "history.";

struct RedactCase {
  std::string input;
  std::string expected;
};

TEST(RedactSecrets, MasksEachKindOfSecret) {
  const std::string classic = "ghp_" + std::string(36, 'a');
  const RedactCase cases[] = {
      {"key sk-abcdefghijklmnopqrstuvwx end", "key ***API_KEY*** end"},
      {"mysk-abcdefghijklmnopqrstuvwx", "my***API_KEY***"},  // no word boundary
      {"sk-short", "sk-short"},
      {classic, "***GITHUB_TOKEN***"},
      {classic + "Z9", "***GITHUB_TOKEN***"},  // a longer token is masked whole
      {"github_pat_11ABCDEFG0_abcdefghijklmnop", "***GITHUB_TOKEN***"},
      {"glpat-abcdefghij-klmnopqrst_u", "***GITLAB_TOKEN***"},
      {"fatal: unable to access 'https://user:p4ss@github.com/a/b.git/'",
       "fatal: unable to access 'https://***:***@github.com/a/b.git/'"},
      {"https://oauth2@gitlab.com/a.git", "https://***@gitlab.com/a.git"},
      {"http://user:pass@example.com/", "http://***:***@example.com/"},
      {"HTTPS://user:pass@example.com/", "HTTPS://***:***@example.com/"},
      {"?ACCESS_TOKEN=abc&page=2", "?ACCESS_TOKEN=***&page=2"},
      {"token=abc password=def x", "token=*** password=*** x"},
      {"my_api_token=abc", "my_api_token=***"},
      // Blanks around '=' are no part of the seven forms; the pairs of the
      // secret detector mask it all the same.
      {"Password = secret", "Password = ***"},
      {"nothing secret here", "nothing secret here"},
      // A byte that is not UTF-8 does not end the match and leave the rest
      // of the secret in the clear.
      {"token=ab\xff"
       "cd x",
       "token=*** x"},
      {"https://us\xfe"
       "r:p\xfe"
       "w@h/",
       "https://***:***@h/"},
      {"a\xe2\x82", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redact_secrets(c.input), c.expected) << c.input;
    EXPECT_EQ(redact_secrets(redact_secrets(c.input)), c.expected) << "twice: " << c.input;
  }
}

struct ClassifyCase {
  std::string output;
  std::string expected;
};

TEST(ClassifyGitError, MapsKnownFailuresToTheirMessages) {
  auto with = [](const std::string& message, const std::string& details) {
    return message + " Details: " + details;
  };
  const std::string ssh_out =
      "git@github.com: Permission denied (publickey).\nfatal: Could not read from remote "
      "repository.";
  const ClassifyCase cases[] = {
      {"", "Git operation failed"},
      {"  \n\t\r\n ", "Git operation failed"},
      {"\n" + ssh_out + "\n", with(kSsh, ssh_out)},
      {"git@github.com: Permission Denied", with(kSsh, "git@github.com: Permission Denied")},
      {"fatal: Could Not Read From Remote Repository.",
       with(kSsh, "fatal: Could Not Read From Remote Repository.")},
      {"remote: HTTP Basic: Access denied", with(kRejected, "remote: HTTP Basic: Access denied")},
      {"fatal: Authentication failed for 'https://u:p@h/r.git/'",
       with(kGitToken, "fatal: Authentication failed for 'https://***:***@h/r.git/'")},
      {"The requested URL returned error: 403 while accessing https://x:y@host/r and could not "
       "resolve host",
       with(kRejected,
            "The requested URL returned error: 403 while accessing https://***:***@host/r and "
            "could not resolve host")},
      {"SSL certificate problem: unable to get local issuer certificate",
       with(kTls, "SSL certificate problem: unable to get local issuer certificate")},
      {"fatal: unable to access 'https://h/': Could not resolve host: h",
       with(kNetwork, "fatal: unable to access 'https://h/': Could not resolve host: h")},
      {" ! [rejected] main -> main (fetch first)",
       with(kHistory, "! [rejected] main -> main (fetch first)")},
      {"error: pathspec 'x' did not match https://u:p@h/",
       "error: pathspec 'x' did not match https://***:***@h/"},
      // The text names another group's message: its own group's still goes in front.
      {std::string(kNetwork) + " 401", with(kGitToken, std::string(kNetwork) + " 401")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_git_error(c.output), c.expected) << c.output;
    EXPECT_EQ(humanize_git_error(c.output), c.expected) << c.output;
  }
}

TEST(ClassifyGitError, ClassifiedTextComesBackUnchanged) {
  for (const char* output :
       {"git@gitlab.com: Permission denied (publickey).", "remote: 403 Forbidden",
        "connection reset by peer", "! [rejected] (non-fast-forward)", "no group here"}) {
    std::string once = classify_git_error(output);
    EXPECT_EQ(classify_git_error(once), once);
  }
}

// What git and ssh really print (tests/tools/capture_git_errors.sh): the
// cause in ssh's or git's own line wins over the "Could not read from remote
// repository" that git puts after nearly every failed connection.
TEST(ClassifyGitError, CapturedOutputsNameTheirCause) {
  const std::map<std::string, std::string> messages = {
      {"ssh", kSsh},           {"network", kNetwork},         {"host_key", kHostKey},
      {"transport", kTransport}, {"not_repository", kNotRepository}, {"none", ""}};
  std::ifstream in(std::string(PENLORE_TEST_CASES_DIR) + "/git-error-outputs.json");
  ASSERT_TRUE(in) << "case table missing";
  const auto table = nlohmann::json::parse(in);
  ASSERT_GE(table["cases"].size(), 20u);
  for (const auto& c : table["cases"]) {
    const std::string output = c["output"];
    const std::string& message = messages.at(c["group"]);
    const std::string trimmed = redact_secrets(std::string(trim(output)));
    const std::string expected = message.empty() ? trimmed : message + " Details: " + trimmed;
    const std::string got = classify_git_error(output);
    EXPECT_EQ(got, expected) << c["name"];
    EXPECT_EQ(classify_git_error(got), got) << "twice: " << c["name"];
  }
}

// Causes no other sync mends: each git's (or the library's) words give the
// cause's answer first, git's words after it; any other cause gives none.
TEST(CauseOnThisComputer, ReadsEachCauseNoOtherSyncMends) {
  const struct {
    std::string output;
    std::string answer_begins;  // empty: not a cause of this computer's
  } cases[] = {
      {"fatal: detected dubious ownership in repository at '/h/.penlore'",
       "git refuses the data folder: it belongs to another user"},
      {"fatal: the receiving end does not support this repository's hash algorithm",
       "The remote's repository and this one name their objects with different hash"},
      {"git-lfs filter-process: 1: git-lfs: not found\nfatal: the remote end hung up "
       "unexpectedly",
       "git needs a filter of its configuration"},
      {"fatal: CRLF would be replaced by LF in notes/crlf.md", "git's core.safecrlf forbids"},
      {"error: dst refspec main matches more than one", "The remote holds more than one reference"},
      // Damage git or the library meets that the look before the sync did
      // not reach: a loose object read whole, a packed one, a reference.
      {"error: inflate: data stream error (incorrect header check)\nerror: unable to unpack "
       "c51e304771284ec205ebd3e86fb150449c3c8e0e header\nfatal: loose object "
       "c51e304771284ec205ebd3e86fb150449c3c8e0e (stored in .git/objects/c5/1e30) is corrupt",
       "git finds an object or a reference damaged"},
      {"error: 587be6b4c3f93f93c489c0111bba5596147a26cb: object corrupt or missing: "
       ".git/objects/58/7be6b4",
       "git finds an object or a reference damaged"},
      {"fatal: packed object 587be6b4c3f93f93c489c0111bba5596147a26cb (stored in "
       ".git/objects/pack/pack-1.pack) is corrupt",
       "git finds an object or a reference damaged"},
      {"corrupted loose reference file: refs/heads/main", "git finds an object or a reference damaged"},
      {"the reference 'refs/heads/main' cannot be peeled", "git finds an object or a reference damaged"},
      {"fatal: unable to access 'https://h/r.git/': Could not resolve host: h", ""},
      {" ! [rejected] main -> main (fetch first)", ""},
      {"error: pathspec 'x' did not match any file(s) known to git", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> answer = cause_on_this_computer(c.output);
    if (c.answer_begins.empty()) {
      EXPECT_FALSE(answer) << c.output;
      continue;
    }
    ASSERT_TRUE(answer) << c.output;
    EXPECT_TRUE(answer->starts_with(c.answer_begins)) << *answer;
    EXPECT_TRUE(answer->ends_with(" Details: " + std::string(trim(c.output)))) << *answer;
    EXPECT_FALSE(names_network_failure(c.output)) << c.output;
  }
  // The sync's own answers that quote git are read here too (the desktop
  // reads every failure): they stand as they are.
  for (RepoState state : {RepoState::foreign_owner, RepoState::damaged_repository}) {
    const std::string answer = fmt::format(
        fmt::runtime(repo_state_row(state).answer), fmt::arg("folder", "/h/.penlore"),
        fmt::arg("path", "/h/.penlore"),
        fmt::arg("paths", "broken ref refs/heads/main (its file is empty); object file "
                          ".git/objects/ab/cdef is empty"));
    EXPECT_EQ(classify_git_error(answer), answer);
  }
}

TEST(NamesNetworkFailure, TellsAConnectionThatDiedFromAKeyTheServerRefused) {
  const std::string ended =
      "fatal: Could not read from remote repository.\n\nPlease make sure you have the correct "
      "access rights\nand the repository exists.";
  const struct {
    std::string output;
    bool network;
  } cases[] = {
      // The shared connection gave up on a silent server: git alone speaks.
      {ended, true},
      {"Timeout, server 127.0.0.1 not responding.\r\n" + ended, true},
      {"fetch-pack: unexpected disconnect while reading sideband packet\nfatal: early EOF", true},
      {"ssh: connect to host example.invalid port 22: Connection timed out\r\n" + ended, true},
      {"git command timed out after 60s: git fetch origin", true},
      {"git command timed out after 60s without progress: git push -u origin HEAD:main", true},
      {"fatal: unable to access 'https://h/r.git/': Could not resolve host: h", true},
      // ssh said why: a key or an account, not the network.
      {"git@github.com: Permission denied (publickey).\r\n" + ended, false},
      {"fatal: 'x' does not appear to be a git repository\n" + ended, false},
      {"fatal: unable to access 'https://h/r.git/': The requested URL returned error: 403", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_network_failure(c.output), c.network) << c.output;
}

}  // namespace
}  // namespace penlore
