/*
 * Checks the application's fixed setup and the lookup of its embedded files. The context, window
 * and policy tests pin exact values, so a new version number or window size has to be changed here
 * as well. The last test compresses its own small files with Brotli, puts them in an
 * EmbeddedAssetTable and reads them back through lookup, so it depends on no built page.
 */
#include "app_context.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "platform/asset_serving.h"

namespace penlore {
namespace {

TEST(AppContext, HoldsTheProductAndItsWindows) {
  AppContext context = build_app_context(EmbeddedAssetTable{});
  EXPECT_EQ(context.config.product_name, "Penlore");
  EXPECT_EQ(context.config.version, "1.0.112");
  EXPECT_EQ(context.package.version.major, 1u);
  EXPECT_EQ(context.package.version.minor, 0u);
  EXPECT_EQ(context.package.version.patch, 112u);
  EXPECT_EQ(context.package.package_name, "penlore-desktop");
  EXPECT_EQ(context.default_window_icon.width, 32u);
  // 32 x 32 pixels at 4 bytes each make 4096, so this also pins the height of the icon.
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  ASSERT_EQ(context.config.windows.size(), 2u);
  const auto& main = context.config.windows[0];
  const auto& quick = context.config.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Penlore");
  EXPECT_EQ(main.width, 960);
  EXPECT_EQ(main.height, 680);
  EXPECT_EQ(main.min_width, 720);
  EXPECT_EQ(main.min_height, 480);
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(quick.label, "quick-paste");
  EXPECT_EQ(quick.width, 600);
  EXPECT_EQ(quick.height, 500);
  EXPECT_FALSE(quick.visible);
  EXPECT_FALSE(quick.resizable);
  EXPECT_FALSE(quick.decorations);
  EXPECT_TRUE(quick.transparent);
  EXPECT_TRUE(quick.always_on_top);
  EXPECT_TRUE(quick.skip_taskbar);
  auto updater = context.config.components["updater"];
  EXPECT_EQ(updater.begin().key(), "endpoints");
}

TEST(AppContext, StartUrlsCarryTheVersion) {
  auto windows = window_table();
  WindowDefinition other;
  other.label = "other";
  other.url = "https://example.com/";
  windows.push_back(other);
  // What the main window held before does not survive the rewrite: it gets index.html and the
  // version, while the added window keeps its address untouched.
  windows[0].url = "whatever.html";
  rewrite_start_urls(windows, "1.0.112");
  EXPECT_EQ(windows[0].url, "index.html?v=1.0.112");
  EXPECT_EQ(windows[1].url, "/quick-paste.html?v=1.0.112");
  EXPECT_EQ(windows[2].url, "https://example.com/");
  // One start URL has a leading slash and the other has none, yet both must get a single slash
  // after the host: asset_path_for_address refuses "//index.html".
  EXPECT_EQ(page_address(windows[0].url), "penlore://localhost/index.html?v=1.0.112");
  EXPECT_EQ(page_address(windows[1].url), "penlore://localhost/quick-paste.html?v=1.0.112");
}

TEST(AppContext, PolicyAllowsNoRemoteSource) {
  std::string policy = content_security_policy();
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos);
  // The semicolon is part of the check: it shows that 'self' ends the directive and no other
  // script source follows it.
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' data:"), std::string::npos);
  // Matches "https" as well, so neither scheme can appear anywhere in the policy.
  EXPECT_EQ(policy.find("http"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written, which the resize below
  // cuts the string to.
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, LooksUpExactPathsAndDecompresses) {
  const std::string changelog = "[]", page = "<!doctype html><title>x</title>", empty;
  const std::string c1 = compress(changelog), c2 = compress(page), c3 = compress(empty);
  // The entries point into c1, c2 and c3 without owning them, so those strings must outlive the
  // table. The last number is the size before compression: 0 for the empty file, whose compressed
  // form still has bytes.
  const EmbeddedFile files[] = {
      {"/changelog.json", reinterpret_cast<const unsigned char*>(c1.data()), c1.size(), changelog.size()},
      {"/empty.txt", reinterpret_cast<const unsigned char*>(c3.data()), c3.size(), 0},
      {"/index.html", reinterpret_cast<const unsigned char*>(c2.data()), c2.size(), page.size()},
  };
  EmbeddedAssetTable table{files, {}};
  EXPECT_EQ(table.lookup("/changelog.json"), changelog);
  EXPECT_EQ(table.lookup("/index.html"), page);
  EXPECT_EQ(table.lookup("/empty.txt"), empty);
  // Near misses of "/index.html", which lookup must not repair. Turning "/" into the index page is
  // left to asset_path_for_address.
  for (const char* absent : {"index.html", "/INDEX.html", "/index.html/", "/index", "/", ""}) {
    EXPECT_FALSE(table.lookup(absent)) << absent;
  }
}

}  // namespace
}  // namespace penlore
