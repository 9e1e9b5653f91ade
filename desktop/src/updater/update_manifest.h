// The release manifest the self-updater fetches: one JSON object
//   {"version": "1.0.113", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "..."}}}
// where `signature` is the Base64 text of the package's minisign signature
// file. Read strictly: exactly one object, no repeated key, every known key
// of its type; other keys and other platforms are ignored. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"
#include "utils/semver.h"

namespace penlore {

struct UpdatePackage {
  std::string url;        // https only
  std::string signature;  // the minisign signature file, decoded from Base64
};

struct UpdateManifest {
  std::string version_text;
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // The entry for the platform asked for; none when the release has none.
  std::optional<UpdatePackage> package;
};

// This build's platform as manifests and signatures name it ("linux-x86_64").
std::string update_platform();

// Errors begin "The release manifest is invalid: ".
Result<UpdateManifest> parse_update_manifest(std::string_view text, std::string_view platform);

}  // namespace penlore
