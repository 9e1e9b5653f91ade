#include "sync/remote_url.h"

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

}  // namespace
}  // namespace penlore
