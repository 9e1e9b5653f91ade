/*
 * Tests the update check and installation from end to end, against a local TLS server that hands
 * out a signed manifest and package. The fixture writes an old executable into a temporary home,
 * publish() signs and serves a release, check() asks for an update, and download_and_install()
 * replaces the executable with what the check found. A release therefore has to be published
 * before a check, and a check has to succeed before an install. The last test uses no server and
 * covers how settings are chosen between the built-in configuration and environment variables.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <set>

#include "minisign_signer.h"
#include "temp_home.h"
#include "tls_file_server.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::MinisignSigner;
using testing::read_file;
using testing::TempHome;
using testing::TlsFileServer;
using testing::write_file;

// Both programs are 31 bytes long and differ in one digit, so only comparing their content, never
// their size, tells which one is installed.
const std::string kOldProgram = "#!/bin/sh\necho penlore 1.0.112\n";
const std::string kNewProgram = "#!/bin/sh\necho penlore 1.0.113\n";

// Dereferences the parse result unchecked, so pass only text that is a valid version.
SemanticVersion version(const char* text) { return *parse_semver(text); }

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // Assigns every setting anew, which lets a test call SetUp() again to undo changes it made to
    // them. The CA file is what makes the server's certificate acceptable: with it cleared, the
    // manifest request fails.
    settings_ = UpdaterSettings{server_.url("/latest.json"), signer_.public_key_base64(), server_.ca_file().string()};
    exe_ = home_.path() / "apps" / "penlore";
    write_file(exe_, kOldProgram);
    fs::permissions(exe_, fs::perms(0755));
  }

  // A manifest for `manifest_version` whose package is `package`, signed
  // with `trusted_comment` (by default the one naming that version).
  void publish(const std::string& manifest_version, const std::string& package, std::string trusted_comment = "") {
    // An empty argument stands for the default, so this helper cannot publish a signature whose
    // trusted comment is empty.
    if (trusted_comment.empty()) trusted_comment = "penlore " + manifest_version + " linux-x86_64";
    const std::string signature = MinisignSigner::base64(signer_.sign(package, trusted_comment));
    server_.serve("/penlore", package);
    server_.serve("/latest.json", R"({"version": ")" + manifest_version + R"(", "notes": "n", "pub_date": "2025-01-02T03:04:05Z",
        "platforms": {"linux-x86_64": {"url": ")" + server_.url("/penlore") + R"(", "signature": ")" + signature + R"("}}})");
  }

  // Two layers to test: the outer result is false when the check itself failed, the inner optional
  // is empty when the check worked but found nothing newer.
  Result<std::optional<AvailableUpdate>> check(const char* current = "1.0.112") {
    return check_for_update(settings_, version(current), options_);
  }

  // Lists the executable's whole folder, so that a leftover partial download or backup shows up as
  // an extra name.
  std::set<std::string> folder_entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(exe_.parent_path())) names.insert(entry.path().filename());
    return names;
  }

  TempHome home_;
  TlsFileServer server_;
  MinisignSigner signer_;
  UpdaterSettings settings_;
  UpdateRequestOptions options_;
  fs::path exe_;
};

TEST_F(Updater, OffersOnlyANewerVersion) {
  publish("1.0.113", kNewProgram);
  auto found = check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "1.0.113");
  EXPECT_EQ((*found)->package.url, server_.url("/penlore"));

  // The published 1.0.113 is compared with an equal version, a higher patch and a higher major;
  // each must give a successful check with no offer.
  for (const char* current : {"1.0.113", "1.0.114", "2.0.0"}) {
    auto none = check(current);
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none) << current;
  }
  // An older, validly signed build is never offered as new.
  publish("1.0.111", kOldProgram);
  auto older = check();
  ASSERT_TRUE(older) << older.error();
  EXPECT_FALSE(*older);
}

TEST_F(Updater, CheckFailuresSayWhy) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    // Only the beginning of the expected message, since some messages go on with a port or an
    // address.
    std::string error;
  };
  // The messages are built here, once, while the lambdas run later in the loop. The oversized
  // manifest is 1048577 bytes, one more than the limit of 1048576 named in its message.
  const std::vector<Case> cases = {
      {"no endpoint", [&] { settings_.endpoint.clear(); }, kUpdatesNotConfigured},
      {"no key", [&] { settings_.pubkey.clear(); }, kUpdatesNotConfigured},
      {"the system's authorities only", [&] { settings_.ca_file.clear(); },
       "Could not fetch the release manifest: error sending request for url (" + server_.url("/latest.json") + ")"},
      {"plain http", [&] { settings_.endpoint = "http://127.0.0.1:" + std::to_string(server_.port()) + "/latest.json"; },
       "The update endpoint is not an https address: http://127.0.0.1:"},
      {"a redirect to plain http",
       [&] { server_.serve_raw("/moved.json", "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/latest.json\r\n\r\n");
             settings_.endpoint = server_.url("/moved.json"); },
       "Could not fetch the release manifest: error following redirect for url ("},
      {"a missing manifest", [&] { server_.serve_raw("/latest.json", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
       "Could not fetch the release manifest: the server answered 404 Not Found"},
      {"a manifest over 1 MiB", [&] { server_.serve("/latest.json", std::string(1024 * 1024 + 1, ' ')); },
       "Could not fetch the release manifest: response body larger than 1048576 bytes for url ("},
      {"an invalid manifest", [&] { server_.serve("/latest.json", R"({"version": "1.0.113"})"); },
       "The release manifest is invalid: `platforms` is missing"},
      {"no package for this platform",
       [&] { server_.serve("/latest.json", R"({"version": "1.0.113", "platforms": {"windows-x86_64": {}}})"); },
       "The release 1.0.113 has no package for linux-x86_64"},
      {"a signature naming another version", [&] { publish("1.0.114", kNewProgram, "penlore 1.0.113 linux-x86_64"); },
       "The update signature's trusted comment is \"penlore 1.0.113 linux-x86_64\", expected \"penlore 1.0.114 "
       "linux-x86_64\""},
  };
  for (const Case& c : cases) {
    // Restores the settings the previous case may have cleared or redirected; publishing again
    // then replaces its manifest, so each case fails for its own reason alone.
    SetUp();
    publish("1.0.113", kNewProgram);
    c.arrange();
    auto found = check();
    ASSERT_FALSE(found) << c.what;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(found.error().rfind(c.error, 0), 0u) << c.what << ": " << found.error();
  }
}

TEST_F(Updater, DownloadsVerifiesAndInstalls) {
  publish("1.0.113", kNewProgram);
  auto found = check();
  ASSERT_TRUE(found && *found);

  // Stays empty unless a length is announced, and an empty value would not equal the size expected
  // below.
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  int finished = 0;
  DownloadProgress progress{[&](std::optional<std::uint64_t> length) { announced = length; },
                            [&](std::size_t chunk) { received += chunk; }, [&] { ++finished; }};
  Status installed = download_and_install(settings_, **found, exe_, options_, progress);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe_), kNewProgram);
  // The replaced program is kept beside the new one under this suffix.
  EXPECT_EQ(read_file(exe_.string() + ".previous"), kOldProgram);
  EXPECT_EQ(announced, kNewProgram.size());
  EXPECT_EQ(received, kNewProgram.size());
  EXPECT_EQ(finished, 1);
}

TEST_F(Updater, ATamperedOrMissingPackageLeavesTheExecutableAlone) {
  publish("1.0.113", kNewProgram);
  auto found = check();
  ASSERT_TRUE(found && *found);

  std::string tampered = kNewProgram;
  // Index 12 is the "h" of "echo", as the first line takes indexes 0 to 9; flipping its lowest bit
  // gives "i". The length stays the same, so only the signature can expose the change.
  tampered[12] ^= 1;
  server_.serve("/penlore", tampered);
  Status refused = download_and_install(settings_, **found, exe_, options_, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The update's signature does not match the downloaded file");
  EXPECT_EQ(read_file(exe_), kOldProgram);
  // Neither the rejected download nor a backup may remain beside the executable.
  EXPECT_EQ(folder_entries(), (std::set<std::string>{"penlore"}));

  // The update found earlier is reused, so this failure comes from the package request and not
  // from the check.
  server_.serve_raw("/penlore", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  Status missing = download_and_install(settings_, **found, exe_, options_, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Could not download the update: the server answered 404 Not Found");
  EXPECT_EQ(read_file(exe_), kOldProgram);
  EXPECT_EQ(folder_entries(), (std::set<std::string>{"penlore"}));
}

TEST(UpdaterSettings, TestOverridesNeedTheAutomationSwitch) {
  const Json built = {{"endpoints", {"https://example.com/latest.json"}}, {"pubkey", "KEY"}};
  setenv("PENLORE_TEST_UPDATER_ENDPOINT", "https://127.0.0.1:1/latest.json", 1);
  setenv("PENLORE_TEST_UPDATER_PUBKEY", "TESTKEY", 1);
  setenv("PENLORE_TEST_UPDATER_CA_FILE", "/tmp/ca.pem", 1);

  // The variables are already set here, so this shows that they are ignored while the switch is
  // off.
  UpdaterSettings normal = updater_settings(built, false);
  EXPECT_EQ(normal.endpoint, "https://example.com/latest.json");
  EXPECT_EQ(normal.pubkey, "KEY");
  EXPECT_EQ(normal.ca_file, "");

  UpdaterSettings automated = updater_settings(built, true);
  EXPECT_EQ(automated.endpoint, "https://127.0.0.1:1/latest.json");
  EXPECT_EQ(automated.pubkey, "TESTKEY");
  EXPECT_EQ(automated.ca_file, "/tmp/ca.pem");

  // An empty endpoint list yields an empty endpoint, which a check reports as updates not being
  // configured.
  UpdaterSettings empty = updater_settings({{"endpoints", Json::array()}, {"pubkey", ""}}, false);
  EXPECT_EQ(empty.endpoint, "");
  EXPECT_EQ(empty.pubkey, "");
}

}  // namespace
}  // namespace penlore
