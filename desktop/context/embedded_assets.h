// The front end built into the program: each file of the web build stored as
// one Brotli stream under its exact path ("/index.html", "/assets/x.js"), and
// the Content-Security-Policy hashes of its scripts. The table is generated
// from web/dist by a build step; lookups decompress on demand.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penlore {

struct EmbeddedFile {
  std::string_view path;  // with its leading "/"
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // served (decompressed) size
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedFile> files;  // sorted by path
  // "'sha256-<base64>'" per script: the shared scripts, then the main
  // window's, then the quick-paste window's.
  std::vector<std::string> script_hashes;

  // The decompressed file at exactly `path`, or nothing.
  std::optional<std::string> lookup(std::string_view path) const;
};

// The table of this build's front end (generated source).
EmbeddedAssetTable web_assets();

}  // namespace penlore
