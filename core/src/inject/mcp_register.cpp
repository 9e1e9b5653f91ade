/*
 * Adds one server entry to an assistant's JSON configuration: load the tree, find or add
 * `mcpServers`, set the entry, save the whole tree. A failure in the earlier steps returns before
 * the save.
 */
#include "inject/mcp_register.h"

#include "storage/files/files.h"
#include "utils/window_text.h"

namespace penlore {

using nlohmann::json;

Status register_mcp_server(const SharedJsonFile& file, json entry, bool create_parent) {
  auto root = load_shared_json(file);
  if (!root) return root.err();
  // The result points into `root`, so the assignment through it changes the very tree that is
  // saved below.
  auto servers = shared_json_member(root.value(), "mcpServers", json::value_t::object, file);
  if (!servers) return servers.err();
  (*servers.value())[std::string(kMcpServerName)] = std::move(entry);

  if (create_parent && file.path.has_parent_path()) {
    if (auto made = create_dirs(file.path.parent_path()); !made) return made;
  }
  return save_shared_json(file, root.value());
}

Status register_claude_mcp(const std::filesystem::path& claude_json, std::string_view cli_path) {
  const SharedJsonFile file{claude_json, ".claude.json",
                            window_text("Failed to read .claude.json: {}"),
                            window_text("Failed to parse .claude.json: {}")};
  // json::array fixes the kind of `args`, rather than leaving a one-element brace list to the
  // library's deduction.
  return register_mcp_server(
      file, {{"args", json::array({"mcp-serve"})}, {"command", cli_path}, {"type", "stdio"}},
      /*create_parent=*/false);
}

}  // namespace penlore
