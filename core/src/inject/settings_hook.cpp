/*
 * Builds the shell command that Claude Code runs after an edit and places it in settings.json as a
 * tagged entry. The path is checked and the command built first; then the file is loaded, the
 * `PostToolUse` array found or added, older tagged entries dropped, the new one appended and the
 * tree saved. A failure before the save leaves the file as it was.
 */
#include "inject/settings_hook.h"

#include <fmt/format.h>

#include "inject/shared_json.h"
#include "inject/texts.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

using nlohmann::json;

// Backslash-escapes what a POSIX shell reads inside double quotes.
std::string quote_for_shell_double_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // For example `/a$b` becomes `/a\$b`. Going byte by byte is fine for UTF-8, whose multi-byte
    // characters contain no ASCII bytes.
    if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

// Escapes what ends or changes a python single-quoted string literal.
std::string quote_for_python_single_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

// The first character of `sync_dir` that the command cannot carry safely, as
// text for the error; empty when there is none.
std::string refused_character(std::string_view sync_dir) {
  for (char c : sync_dir) {
    // Where char is signed, bytes of non-ASCII UTF-8 are negative; without the cast they would
    // pass the `< 0x20` test and a path with Chinese letters would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return fmt::format("a control character (U+{:04X})", byte);
    if (c == '\\' || c == '[' || c == '*') return fmt::format("'{}'", c);
  }
  return {};
}

}  // namespace

Result<std::string> build_post_tool_hook_command(std::string_view sync_dir) {
  if (const std::string refused = refused_character(sync_dir); !refused.empty()) {
    return make_error(fmt::format(
        window_text("Cannot install the post-edit hook: the data directory path contains {}, "
                    "which the hook's file match would misread"),
        refused));
  }
  // The first placeholder is the shell value SYNC_DIR="..."; the second is the
  // path inside python's open('...'), itself inside python3 -c "...".
  std::string_view text = inject_texts::kPostToolHookCommand;
  const std::string_view placeholder = inject_texts::kSyncDirPlaceholder;
  const size_t first = text.find(placeholder);
  // Neither search result is tested, so the template must hold exactly two placeholders in this
  // order. fill_sync_dir does not fit here because the two places need different quoting.
  const size_t second = text.find(placeholder, first + placeholder.size());

  std::string command;
  command.append(text.substr(0, first));
  command.append(quote_for_shell_double_quotes(sync_dir));
  command.append(text.substr(first + placeholder.size(), second - first - placeholder.size()));
  // The shell unwraps its layer first, so it must be added last. `/a'b` becomes `/a\'b` for
  // python, then `/a\\'b` for the shell; the shell hands python `/a\'b`, which reads as `/a'b`
  // again.
  command.append(quote_for_shell_double_quotes(quote_for_python_single_quotes(sync_dir)));
  command.append(text.substr(second + placeholder.size()));
  return command;
}

void remove_tagged_hooks(json& post_tool_use) {
  if (!post_tool_use.is_array()) return;
  json kept = json::array();
  for (auto& entry : post_tool_use) {
    // The order of the tests matters: `entry["_source"]` on an object without that key would add a
    // null member, and get_ref throws when the value is not a string.
    const bool tagged = entry.is_object() && entry.contains("_source") &&
                        entry["_source"].is_string() &&
                        entry["_source"].get_ref<const std::string&>() == kHookSourceTag;
    if (!tagged) kept.push_back(std::move(entry));
  }
  post_tool_use = std::move(kept);
}

Status install_claude_post_tool_hook(const std::filesystem::path& settings_json,
                                     std::string_view sync_dir) {
  // Built before the file is touched, so a refused path costs no read and no write.
  auto command = build_post_tool_hook_command(sync_dir);
  if (!command) return command.err();

  const SharedJsonFile file{settings_json, "settings.json",
                            window_text("Failed to read settings.json: {}"),
                            window_text("Failed to parse settings.json: {}")};
  auto root = load_shared_json(file);
  if (!root) return root.err();
  auto hooks = shared_json_member(root.value(), "hooks", json::value_t::object, file);
  if (!hooks) return hooks.err();
  auto post_tool_use =
      shared_json_member(*hooks.value(), "PostToolUse", json::value_t::array, file);
  if (!post_tool_use) return post_tool_use.err();

  // `entries` refers into the tree held by `root`, which is why saving `root` below includes the
  // changes made here.
  json& entries = *post_tool_use.value();
  // Dropping before adding keeps repeated installs from piling up: [A, tagged, B] becomes [A, B]
  // and then [A, B, new].
  remove_tagged_hooks(entries);
  json hook = {{"async", true}, {"command", std::move(command).value()}, {"type", "command"}};
  entries.push_back({{"_source", kHookSourceTag},
                     {"hooks", json::array({std::move(hook)})},
                     {"matcher", "Write|Edit"}});
  return save_shared_json(file, root.value());
}

}  // namespace penlore
