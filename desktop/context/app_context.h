// The application context: the built-in configuration the desktop shell starts
// from (product name and version, windows, security settings, component
// settings, default icon, permission grants, embedded front end). Every value
// is fixed when the program is built; it is read-only after construction, so
// all threads read it without locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedded_assets.h"
#include "permissions.h"
#include "utils/build_info.h"
#include "utils/json_fwd.h"
#include "utils/semver.h"
#include "window_table.h"

namespace penlore {

struct SecuritySettings {
  // Sent with every served page and file.
  std::string content_security_policy;
  bool asset_protocol = false;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain application id
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  // Component name to its settings; only `updater` has any.
  Json components;
};

struct PackageMetadata {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};

struct AppContext {
  AppConfiguration config;
  PackageMetadata package;
  RgbaImage default_window_icon;  // also the tray icon
  PermissionAuthority permissions;
  EmbeddedAssetTable assets;
};

// Builds the whole context and takes over the asset table.
AppContext build_app_context(EmbeddedAssetTable assets);

// The policy served with every page: scripts, styles, images, fonts and
// connections only from the application itself (images also as data: URLs).
std::string content_security_policy();

}  // namespace penlore
