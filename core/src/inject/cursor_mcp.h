// Tool-server (MCP) registration for Cursor, in `~/.cursor/mcp.json`.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/result.h"

namespace penlore {

// Sets mcpServers.penlore to {"args": ["mcp-serve"], "command": cli} (Cursor's
// entry has no "type"), creating the folder when missing. Errors "Failed to
// read cursor mcp.json" / "Failed to parse cursor mcp.json" leave the file
// untouched.
Status register_cursor_mcp(const std::filesystem::path& mcp_json, std::string_view cli_path);

}  // namespace penlore
