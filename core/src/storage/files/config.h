// The repository configuration `config.toml` in `.metadata`.
//
// Loaded and saved whole, on the caller's thread, without locks. The file may
// hold an access token in plain text, so it is written owner-only (0600) in
// an owner-only `.metadata` folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "utils/result.h"

namespace penlore {

struct GitConfig {
  std::string remote;  // empty when no remote was set up
  std::string branch;
  std::optional<std::string> ssh_key_path;
  std::optional<std::string> access_token;
  bool operator==(const GitConfig&) const = default;
};

struct Config {
  GitConfig git;
  std::string lang = "en";
  bool operator==(const Config&) const = default;
};

// The data directory joined with ".metadata/config.toml"; touches nothing.
std::filesystem::path config_path();
// The same file of the data directory `root`.
std::filesystem::path config_path(const std::filesystem::path& root);

// Reads and checks the file. Errors carry the reader's own message; where the
// place in the text is known it starts with a line "TOML parse error at line
// L, column C". No character of the file is quoted: a broken line may hold
// the access token.
Result<Config> load_config(const std::filesystem::path& path);
// The same checks on the file's text.
Result<Config> parse_config(std::string_view text);

// Renders `config` as TOML and makes it the file's whole content. Creates the
// file's folder (`.metadata`, mode 0700) when missing, but not its parents.
Status save_config(const Config& config, const std::filesystem::path& path);

// The TOML text `save_config` writes.
std::string render_config(const Config& config);

// Parses a TOML document into a generic table, without the record's rules.
Result<toml::table> parse_toml_table(std::string_view text);

}  // namespace penlore
