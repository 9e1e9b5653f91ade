#include "storage/files/config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>

#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

// The reader's reason without the characters it quotes from the text ("saw
// 'x'", "escape sequence '\q'", "cannot redefine existing integer 'name'"),
// which may be part of a value or a token typed where a key should be. What
// it expected ("expected ']'") is its own and stays.
std::string shown_reason(std::string_view reason) {
  std::string out;
  size_t pos = 0;
  while (pos < reason.size()) {
    const size_t open = reason.find('\'', pos);
    const size_t close = open == std::string_view::npos ? open : reason.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    out.append(reason.substr(pos, open + 1 - pos));
    const bool expected = reason.substr(0, open).ends_with("expected ");
    out += expected ? reason.substr(open + 1, close - open - 1) : std::string_view("***");
    out += '\'';
    pos = close + 1;
  }
  out.append(reason.substr(std::min(pos, reason.size())));
  return out;
}

// The reader's error text: the place (line and column) when it is known,
// then the reason on its own line. No character of the file shows: a
// configuration line may hold a token or a password, typed well or not, and
// an error text reaches answers, logs and notifications.
std::string positioned_error(const toml::source_region& where, std::string_view reason) {
  if (where.begin.line == 0) return fmt::format("{}\n", reason);
  return fmt::format("TOML parse error at line {}, column {}\n{}\n", where.begin.line,
                     where.begin.column, reason);
}

// What a value is, in the words of the "invalid type" reason: its type
// alone, never the value.
std::string describe(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "floating point";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::array:
      return "sequence";
    case toml::node_type::table:
      return "map";
    default:
      return "datetime";
  }
}

class ConfigReader {
 public:

  Result<std::string> string_value(const toml::node& node) {
    if (const auto* s = node.as_string()) return s->get();
    return fail(node.source(), "invalid type: " + describe(node) + ", expected a string");
  }

  Error fail(const toml::source_region& where, const std::string& reason) {
    return make_error(positioned_error(where, reason));
  }

  Result<GitConfig> git_config(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) {
      return fail(node.source(), "invalid type: " + describe(node) + ", expected struct GitConfig");
    }
    GitConfig git;
    bool has_branch = false;
    for (const auto& [key, value] : *table) {
      std::string_view name = key.str();
      if (name != "remote" && name != "branch" && name != "ssh_key_path" &&
          name != "access_token") {
        continue;
      }
      auto text = string_value(value);
      if (!text) return text.err();
      if (name == "remote") {
        git.remote = std::move(*text);
      } else if (name == "branch") {
        git.branch = std::move(*text);
        has_branch = true;
      } else if (name == "ssh_key_path") {
        git.ssh_key_path = std::move(*text);
      } else {
        git.access_token = std::move(*text);
      }
    }
    if (!has_branch) return fail(table->source(), "missing field `branch`");
    return git;
  }

  Result<Config> config(const toml::table& root) {
    Config config;
    bool has_git = false;
    for (const auto& [key, value] : root) {
      if (key.str() == "git") {
        auto git = git_config(value);
        if (!git) return git.err();
        config.git = std::move(*git);
        has_git = true;
      } else if (key.str() == "lang") {
        auto lang = string_value(value);
        if (!lang) return lang.err();
        config.lang = std::move(*lang);
      }
    }
    // The root has no place of its own to point at.
    if (!has_git) return make_error("missing field `git`\n");
    return config;
  }
};

Result<toml::table> parse_document(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return make_error(positioned_error(error.source(), shown_reason(error.description())));
  }
}

bool is_control(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// A TOML literal string can hold the value when it has no control character
// but tab and line feed, no "'''" and does not end in a single quote.
bool literal_allowed(std::string_view value) {
  for (char c : value) {
    if (is_control(c) && c != '\t' && c != '\n') return false;
  }
  return value.find("'''") == std::string_view::npos && !value.ends_with('\'');
}

std::string basic_string(std::string_view value) {
  const bool multi_line = value.find('\n') != std::string_view::npos;
  std::string out = multi_line ? "\"\"\"\n" : "\"";
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += multi_line ? "\n" : "\\n"; break;
      default:
        if (is_control(c)) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += multi_line ? "\"\"\"" : "\"";
  return out;
}

// Values with backslashes (Windows-style key paths) read better as literal
// strings, which need no escaping.
std::string toml_string(std::string_view value) {
  if (value.find('\\') == std::string_view::npos || !literal_allowed(value)) {
    return basic_string(value);
  }
  if (value.find('\n') != std::string_view::npos) return "'''\n" + std::string(value) + "'''";
  if (value.find('\'') != std::string_view::npos) return "'''" + std::string(value) + "'''";
  return "'" + std::string(value) + "'";
}

}  // namespace

fs::path config_path() { return config_path(sync_dir()); }

fs::path config_path(const fs::path& root) { return metadata_path(root, MetadataFile::config); }

Result<toml::table> parse_toml_table(std::string_view text) { return parse_document(text); }

Result<Config> parse_config(std::string_view text) {
  auto root = parse_document(text);
  if (!root) return root.err();
  return ConfigReader().config(*root);
}

Result<Config> load_config(const fs::path& path) {
  auto text = read_small_text_file(path);
  if (!text) return text.err();
  return parse_config(*text);
}

std::string render_config(const Config& config) {
  std::string out = fmt::format("lang = {}\n\n[git]\n", toml_string(config.lang));
  out += fmt::format("remote = {}\n", toml_string(config.git.remote));
  out += fmt::format("branch = {}\n", toml_string(config.git.branch));
  if (config.git.ssh_key_path) {
    out += fmt::format("ssh_key_path = {}\n", toml_string(*config.git.ssh_key_path));
  }
  if (config.git.access_token) {
    out += fmt::format("access_token = {}\n", toml_string(*config.git.access_token));
  }
  return out;
}

Status save_config(const Config& config, const fs::path& path) {
  if (path.has_parent_path() && ::mkdir(path.parent_path().c_str(), 0700) != 0 &&
      errno != EEXIST) {
    return make_error(os_error_text(errno));
  }
  return write_file_atomically(path, render_config(config), 0600, /*force_mode=*/true);
}

}  // namespace penlore
