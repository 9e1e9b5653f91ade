// The updater's two component rows as the page calls them: the check
// answers a numbered update, the install takes it by that number and
// reports its download on the page's channel. Against a real HTTPS server
// with a test authority and a key pair made for the test.
#include <gtest/gtest.h>

#include <future>

#include "fake_component_host.h"
#include "minisign_signer.h"
#include "platform/shell_requests.h"
#include "temp_home.h"
#include "tls_file_server.h"
#include "updater/restart.h"
#include "updater/updater.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using testing::FakeHost;
using testing::MinisignSigner;
using testing::read_file;
using testing::TempHome;
using testing::TlsFileServer;
using testing::write_file;

const std::string kOldScript = "#!/bin/sh\necho penlore 1.2.3\n";
// Large enough to arrive in several pieces.
const std::string kNewScript =
    "#!/bin/sh\necho penlore 1.2.4\nexit 0\n" + std::string(300000, '#') + "\n";

struct UpdaterAnswer {
  bool ok = false;
  Json value;
};

class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = home_.path() / "apps" / "penlore";
    write_file(exe_, kOldScript);
    fs::permissions(exe_, fs::perms(0755));
    remember_program_identity(ProgramIdentity{exe_, {exe_.string()}});
    remember_updater_settings(UpdaterSettings{
        server_.url("/latest.json"), signer_.public_key_base64(), server_.ca_file().string()});
    publish("1.2.4", kNewScript);
  }

  // Serves a manifest of `version` whose package is `served`, signed as `signed_content`.
  void publish(const std::string& version, const std::string& served,
               std::string signed_content = "") {
    if (signed_content.empty()) signed_content = served;
    const std::string signature = MinisignSigner::base64(
        signer_.sign(signed_content, "penlore " + version + " linux-x86_64"));
    server_.serve("/penlore", served);
    server_.serve("/latest.json", R"({"version": ")" + version +
                                      R"(", "notes": "Fixes", "platforms": {"linux-x86_64":
        {"url": ")" + server_.url("/penlore") +
                                      R"(", "signature": ")" + signature + R"("}}})");
  }

  // Runs the request as the main window's and waits for its answer, which
  // comes from a worker thread.
  UpdaterAnswer call(const std::string& cmd, Json args) {
    auto answered = std::make_shared<std::promise<UpdaterAnswer>>();
    auto future = answered->get_future();
    run_component_command(host_, ShellRequest{cmd, std::move(args)},
                          [answered](bool ok, const Json& value) {
                            answered->set_value({ok, value});
                          });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << cmd;
    return future.get();
  }

  UpdaterAnswer check() { return call("plugin:updater|check", {{"timeout", 15000}}); }

  TempHome home_;
  TlsFileServer server_;
  MinisignSigner signer_;
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  fs::path exe_;
};

TEST_F(UpdaterCommands, ChecksDownloadsAndInstallsReportingOnTheChannel) {
  UpdaterAnswer found = check();
  ASSERT_TRUE(found.ok) << found.value;
  EXPECT_EQ(found.value["version"], "1.2.4");
  EXPECT_EQ(found.value["notes"], "Fixes");
  EXPECT_TRUE(found.value["pub_date"].is_null());
  ASSERT_TRUE(found.value["rid"].is_number_unsigned());

  UpdaterAnswer installed =
      call("plugin:updater|download_and_install",
           {{"rid", found.value["rid"]}, {"timeout", 600000}, {"onEvent", "penlore-channel-1"}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_TRUE(installed.value.is_null());
  EXPECT_EQ(read_file(exe_), kNewScript);
  EXPECT_EQ(read_file(fs::path(exe_.string() + ".previous")), kOldScript);

  // Started with the length, progress adding up to it, then Finished; all
  // to the calling window under the channel's name.
  const auto events = host_->emitted_events();
  ASSERT_GE(events.size(), 3u);
  const std::string prefix = "main:penlore-channel-1 ";
  EXPECT_EQ(events.front(), prefix + R"({"event":"Started","data":{"contentLength":)" +
                                std::to_string(kNewScript.size()) + "}}");
  EXPECT_EQ(events.back(), prefix + R"({"event":"Finished"})");
  std::uint64_t total = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].rfind(prefix, 0), 0u) << events[i];
    Json message = Json::parse(events[i].substr(prefix.size()));
    ASSERT_EQ(message["event"], "Progress") << events[i];
    total += message["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(total, kNewScript.size());

  // A number is good for one install.
  UpdaterAnswer again = call("plugin:updater|download_and_install",
                      {{"rid", found.value["rid"]}, {"timeout", 600000}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value, "The update to install is no longer known; check for updates again");
  // The installed build waits for a restart: checking again does not offer
  // it a second time (installing it over itself would lose the previous file).
  UpdaterAnswer rechecked = check();
  ASSERT_TRUE(rechecked.ok) << rechecked.value;
  EXPECT_TRUE(rechecked.value.is_null());
}

TEST_F(UpdaterCommands, NothingNewerAnswersNull) {
  for (const char* running : {"1.2.4", "1.3.0"}) {
    host_->version_text = running;
    UpdaterAnswer found = check();
    ASSERT_TRUE(found.ok) << running << ": " << found.value;
    EXPECT_TRUE(found.value.is_null()) << running;
  }
}

TEST_F(UpdaterCommands, FailuresAnswerTheirTextAndLeaveTheExecutable) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* cmd;
    Json args;
    bool with_found_rid;  // a check runs first and its number joins the arguments
    std::string error;    // the start of the answer
  };
  const std::vector<Case> cases = {
      {"not configured",
       [] { remember_updater_settings({}); },
       "plugin:updater|check",
       {{"timeout", 15000}},
       false,
       kUpdatesNotConfigured},
      {"a proxy that does not answer",
       [] {},
       "plugin:updater|check",
       {{"timeout", 15000}, {"proxy", "http://127.0.0.1:1"}},
       false,
       "Could not fetch the release manifest: "},
      {"a tampered payload",
       [&] { publish("1.3.1", kNewScript + "x", kNewScript); },
       "plugin:updater|download_and_install",
       {{"timeout", 600000}},
       true,
       "The update's signature does not match the downloaded file"},
      {"an unknown number",
       [] {},
       "plugin:updater|download_and_install",
       {{"rid", 999999}},
       false,
       "The update to install is no longer known"},
      {"no number", [] {}, "plugin:updater|download_and_install", Json::object(), false,
       "invalid args `rid` for command `plugin:updater|download_and_install`"},
      {"a time-out that is no number",
       [] {},
       "plugin:updater|check",
       {{"timeout", "15000"}},
       false,
       "invalid args `timeout` for command `plugin:updater|check`"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    Json args = c.args;
    if (c.with_found_rid) {
      UpdaterAnswer found = check();
      ASSERT_TRUE(found.ok) << c.what << ": " << found.value;
      args["rid"] = found.value["rid"];
    }
    UpdaterAnswer failed = call(c.cmd, args);
    ASSERT_FALSE(failed.ok) << c.what;
    ASSERT_TRUE(failed.value.is_string()) << c.what;
    EXPECT_EQ(failed.value.get<std::string>().rfind(c.error, 0), 0u)
        << c.what << ": " << failed.value;
    EXPECT_EQ(read_file(exe_), kOldScript) << c.what;
    EXPECT_FALSE(fs::exists(exe_.string() + ".previous")) << c.what;
  }
}

}  // namespace
}  // namespace penlore
