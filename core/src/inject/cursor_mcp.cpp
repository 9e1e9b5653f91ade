/*
 * Registers the command-line tool with Cursor by describing `mcp.json` and its error texts, then
 * leaving the load, edit and save to register_mcp_server.
 */
#include "inject/cursor_mcp.h"

#include <nlohmann/json.hpp>

#include "inject/mcp_register.h"
#include "utils/window_text.h"

namespace penlore {

Status register_cursor_mcp(const std::filesystem::path& mcp_json, std::string_view cli_path) {
  using nlohmann::json;
  const SharedJsonFile file{mcp_json, "mcp.json", window_text("Failed to read cursor mcp.json: {}"),
                            window_text("Failed to parse cursor mcp.json: {}")};
  // The folder is created here since the file lies in a subfolder of home.
  return register_mcp_server(file, {{"args", json::array({"mcp-serve"})}, {"command", cli_path}},
                             /*create_parent=*/true);
}

}  // namespace penlore
