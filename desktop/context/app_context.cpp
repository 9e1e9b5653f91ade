/*
 * Fills the AppContext the shell starts from with build-time constants and the values other
 * builders return. build_app_context sets the configuration, takes over the asset table, and adds
 * the package data, the permission authority and an icon drawn pixel by pixel. A version text that
 * does not parse throws before a context is returned.
 */
#include "app_context.h"

#include <algorithm>
#include <stdexcept>

namespace penlore {
namespace {

// Set when the program is built (CMake cache variables); empty leaves the
// self-updater without an endpoint.
#ifndef PENLORE_UPDATER_ENDPOINT
#define PENLORE_UPDATER_ENDPOINT ""
#endif
#ifndef PENLORE_UPDATER_PUBKEY
#define PENLORE_UPDATER_PUBKEY ""
#endif

// A built-in version that does not parse is a build defect: start-up stops.
SemanticVersion parse_version(const std::string& text) {
  auto version = parse_semver(text);
  if (!version) throw std::logic_error("bad built-in version: " + version.error());
  return std::move(version).value();
}

// 32 x 32: a blue rounded square with a white page, the logo's motif.
RgbaImage default_icon() {
  RgbaImage icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int r = 6;
      // dx and dy are how far the pixel reaches into a corner zone, 0 elsewhere. Pixel (0,0) gives
      // 6 and 6, and 72 > 36 leaves it transparent; (2,2) gives 4 and 4, and 32 fills it.
      int dx = std::max({r - x, x - (31 - r), 0});
      int dy = std::max({r - y, y - (31 - r), 0});
      if (dx * dx + dy * dy > r * r) continue;
      std::uint8_t* px = &icon.rgba[(y * 32 + x) * 4];
      bool page = x >= 9 && x < 23 && y >= 7 && y < 25;
      bool line = page && x >= 11 && x < 21 && (y == 13 || y == 16 || y == 19);
      std::uint8_t rgb[3] = {48, 110, 190};
      // Later colours overwrite earlier ones: a line pixel is also a page pixel, so the line's
      // colour must be set last.
      if (page) rgb[0] = 245, rgb[1] = 247, rgb[2] = 250;
      if (line) rgb[0] = 90, rgb[1] = 110, rgb[2] = 150;
      px[0] = rgb[0], px[1] = rgb[1], px[2] = rgb[2], px[3] = 255;
    }
  }
  return icon;
}

}  // namespace

// Inline styles are accepted, inline scripts are not: script-src names only 'self'.
// frame-ancestors 'none' also keeps other pages from framing these.
std::string content_security_policy() {
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
         "base-uri 'none'; frame-src 'none'; frame-ancestors 'none'; form-action 'none'";
}

AppContext build_app_context(EmbeddedAssetTable assets) {
  AppContext context;
  context.config.product_name = "Penlore";
  context.config.version = app_version();
  context.config.identifier = "app.penlore.desktop";
  context.config.windows = window_table();
  context.config.security.content_security_policy = content_security_policy();
  context.config.components = Json::object();
  context.config.components["updater"] = {
      {"endpoints", std::string(PENLORE_UPDATER_ENDPOINT).empty()
                        ? Json::array()
                        : Json::array({PENLORE_UPDATER_ENDPOINT})},
      {"pubkey", PENLORE_UPDATER_PUBKEY}};
  context.assets = std::move(assets);
  context.package = PackageMetadata{"Penlore", parse_version(app_version()), "Penlore team",
                                    "Penlore Desktop - Local-first Git-native personal knowledge capture",
                                    "penlore-desktop"};
  context.permissions = build_permission_authority();
  context.default_window_icon = default_icon();
  return context;
}

}  // namespace penlore
