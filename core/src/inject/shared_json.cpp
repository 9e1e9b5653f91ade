/*
 * Loads, extends and saves JSON files shared with other programs. A caller gets the root from
 * load_shared_json, walks down with shared_json_member, which hands out pointers into that same
 * tree, edits through them and passes the root to save_shared_json. The root must therefore
 * outlive the pointers.
 */
#include "inject/shared_json.h"

#include <fmt/format.h>

#include <string>

#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Knows two kinds; a kind other than array is worded as an object.
std::string_view kind_text(json::value_t kind) {
  return kind == json::value_t::array ? window_text("an array") : window_text("an object");
}

}  // namespace

Result<json> load_shared_json(const SharedJsonFile& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file.path, ec);
  // A missing file is a normal start: the later save creates it from this empty object.
  if (ec || !fs::exists(status)) return json::object();

  // The assistants' own files (~/.claude.json keeps every project's history)
  // may be large, but are read with a bound and never waited on.
  auto text = read_small_text_file(file.path, 256ull << 20);
  // The format text is known only at run time, so fmt::runtime is needed to get past fmt's
  // compile-time check. It has to hold one `{}`.
  if (!text) return make_error(fmt::format(fmt::runtime(file.read_failed), text.error()));

  json root;
  try {
    root = json::parse(text.value());
  } catch (const json::exception& e) {
    return make_error(fmt::format(fmt::runtime(file.parse_failed), e.what()));
  }
  if (!root.is_object()) {
    return make_error(fmt::format(
        window_text("Cannot update {}: its top-level value is not an object"), file.name));
  }
  return root;
}

Result<json*> shared_json_member(json& object, std::string_view key, json::value_t kind,
                                 const SharedJsonFile& file) {
  const std::string name(key);
  auto found = object.find(name);
  // json(kind) is the empty value of that kind, `{}` or `[]`.
  if (found == object.end()) return &(object[name] = json(kind));
  // An explicit null is also refused: `"hooks": null` is present but not an object.
  if (found->type() != kind) {
    return make_error(fmt::format(window_text("Cannot update {}: \"{}\" is not {}"), file.name,
                                  name, kind_text(kind)));
  }
  return &*found;
}

Status save_shared_json(const SharedJsonFile& file, const json& root) {
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8, which an inserted path can be. As this
    // happens before the write, the file keeps its content.
    text = root.dump(2);
  } catch (const json::exception& e) {
    return make_error(e.what());
  }
  return write_whole_file(file.path, text);
}

}  // namespace penlore
