#include "sync/remote/remote_url.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace penlore {
namespace {

// The table is shared with the pages that check the field before saving.
TEST(RemoteUrl, AcceptsGitsOwnFormsAndRefusesTheRest) {
  std::ifstream in(std::string(PENLORE_TEST_CASES_DIR) + "/remote-url-forms.json");
  ASSERT_TRUE(in) << "case table missing";
  const auto table = nlohmann::json::parse(in);
  for (const auto& c : table["cases"]) {
    const std::string url = c["url"];
    const RemoteUrlProblem expected = c["problem"].is_null()      ? RemoteUrlProblem::none
                                      : c["problem"] == "transport" ? RemoteUrlProblem::transport
                                                                    : RemoteUrlProblem::form;
    EXPECT_EQ(remote_url_problem(url), expected) << url;
    EXPECT_EQ(check_remote_url(url).ok(), expected == RemoteUrlProblem::none) << url;
  }
}

TEST(RemoteUrl, TheRefusalNamesTheUrlAndTheAcceptedForms) {
  EXPECT_EQ(check_remote_url("  ::not a remote:: ").error(),
            "Unsupported remote URL \"::not a remote::\": Penlore syncs over SSH, HTTPS, git:// "
            "and file:// addresses and local paths only.");
  EXPECT_EQ(check_remote_url("not a url at all").error(),
            "Not a Git remote URL: \"not a url at all\". Use user@host:path, ssh://host/path, "
            "https://host/path, file:///path or an absolute local path.");
}

// A URL of any length would be stored, put on every git command line and
// echoed in every error: past 4 KiB it is refused by its length alone.
TEST(RemoteUrl, ALongUrlIsRefusedByItsLengthAlone) {
  const std::string base = "https://example.com/";
  EXPECT_TRUE(check_remote_url(base + std::string(4096 - base.size(), 'a')).ok());
  const std::string long_url = base + std::string(200 * 1024, 'a');
  EXPECT_EQ(check_remote_url(long_url).error(),
            "Remote URL too long: " + std::to_string(long_url.size()) + " bytes (max 4096 bytes).");
  // The URL an error names shows no password.
  EXPECT_EQ(check_remote_url("foo://me:Pa55w0rd@host/r").error().find("Pa55w0rd"), std::string::npos);
}

}  // namespace
}  // namespace penlore
