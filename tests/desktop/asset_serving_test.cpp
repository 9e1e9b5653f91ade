/*
 * Checks the three decisions behind serving a page: which asset an address names, whether a window
 * may move to an address, and which content type a path gets. Each test runs a table of inputs
 * through one function that is called with plain values, so a new rule is covered by adding a row.
 */
#include "platform/asset_serving.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

// The query and fragment are cut off, and an empty path means the index page. Dot segments, empty
// segments and percent escapes are refused instead of resolved, and the host must match whole, so
// "localhostevil" fails.
TEST(AssetServing, MapsAddressesToExactAssetPaths) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"penlore://localhost/index.html?v=1.0.112", "/index.html"},
      {"penlore://localhost/quick-paste.html?v=1#top", "/quick-paste.html"},
      {"penlore://localhost/assets/main-abc.js", "/assets/main-abc.js"},
      {"penlore://localhost/", "/index.html"},
      {"penlore://localhost", "/index.html"},
      {"penlore://localhost/assets/../index.html", std::nullopt},
      {"penlore://localhost/./index.html", std::nullopt},
      {"penlore://localhost//index.html", std::nullopt},
      {"penlore://localhost/%69ndex.html", std::nullopt},
      {"penlore://localhostevil/index.html", std::nullopt},
      {"penlore://other/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
  };
  for (const auto& [address, path] : cases) EXPECT_EQ(asset_path_for_address(address), path) << address;
}

// Before a document is committed, either page may load but a script may not. Afterwards only the
// fragment may differ, and an empty one counts: "?v=1#" passes, while "?v=2#intro" changes the
// query and fails. The identical address passes only as a reload, and a reload does not open the
// way to the other page.
TEST(AssetServing, ALoadedPageMovesOnlyWithinItsDocument) {
  const char* page = "penlore://localhost/index.html?v=1";
  struct Case {
    const char* target;
    bool committed;
    bool reload;
    bool allowed;
  };
  const Case cases[] = {
      {"penlore://localhost/index.html?v=1", false, false, true},
      {"penlore://localhost/quick-paste.html?v=1", false, false, true},
      {"penlore://localhost/assets/x.js", false, false, false},
      {"penlore://localhost/index.html?v=1#intro", true, false, true},
      {"penlore://localhost/index.html?v=1#", true, false, true},
      {"penlore://localhost/index.html?v=1", true, true, true},
      {"penlore://localhost/index.html?v=1", true, false, false},
      {"penlore://localhost/index.html?v=2#intro", true, false, false},
      {"penlore://localhost/quick-paste.html?v=1", true, false, false},
      {"penlore://localhost/quick-paste.html?v=1", true, true, false},
      {"penlore://localhost/notes/other.md", true, false, false},
      {"https://example.org/index.html?v=1#intro", true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_navigate_window(page, c.target, c.committed, c.reload), c.allowed)
        << c.target << " committed " << c.committed << " reload " << c.reload;
  }
}

// The extension is compared without regard to case. It must come from the last segment: in
// "/dir.v1/file" the dot belongs to the folder, so the file gets the fallback type.
TEST(AssetServing, ServesEachFileWithItsType) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},       {"/assets/a.js", "text/javascript"},
      {"/assets/a.css", "text/css"},      {"/logo.png", "image/png"},
      {"/changelog.json", "application/json"}, {"/assets/f.woff2", "font/woff2"},
      {"/assets/f.woff", "font/woff"},    {"/x.SVG", "image/svg+xml"},
      {"/noextension", "application/octet-stream"}, {"/dir.v1/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for_path(path), type) << path;
}

}  // namespace
}  // namespace penlore
