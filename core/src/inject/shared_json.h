// Editing a JSON file that another program owns (Claude Code's settings.json
// and .claude.json, Cursor's mcp.json).
//
// The file is read strictly (one JSON value, no comments, no trailing commas,
// nothing after it; an empty file does not parse) before anything is written,
// so a file that cannot be read or parsed stays untouched. The tree keeps
// every object's members sorted by key in byte order (a repeated key keeps
// its later value) and is written back whole, in place: two-space pretty
// form, non-ASCII as UTF-8, no line break after the last bracket.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace penlore {

// How one shared file is named in its errors: its name, and the texts of
// a read and a parse that failed, "{}" the underlying error.
struct SharedJsonFile {
  std::filesystem::path path;
  std::string_view name;          // "settings.json", used in shape errors
  std::string_view read_failed;   // e.g. "Failed to read settings.json: {}"
  std::string_view parse_failed;  // e.g. "Failed to parse settings.json: {}"
};

// The file's top-level object; an empty object when the file's metadata
// cannot be read (missing or unreachable). Read and parse failures carry the
// file's own message with the underlying error; a top-level value that is
// not an object is refused too.
Result<nlohmann::json> load_shared_json(const SharedJsonFile& file);

// The member `key` of `object`, added as an empty value of `kind` (object or
// array) when absent. A member of another kind is an error naming the file
// and the key, since the system's entry cannot be placed in it.
Result<nlohmann::json*> shared_json_member(nlohmann::json& object, std::string_view key,
                                           nlohmann::json::value_t kind,
                                           const SharedJsonFile& file);

// Serialises `root` and writes it as the whole file; errors are the
// serialiser's or the operating system's own text.
Status save_shared_json(const SharedJsonFile& file, const nlohmann::json& root);

}  // namespace penlore
