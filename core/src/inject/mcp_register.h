// Tool-server (MCP) registration of the command-line tool in an assistant's
// JSON configuration: the member `penlore` of the top-level `mcpServers`.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "inject/shared_json.h"
#include "utils/result.h"

namespace penlore {

inline constexpr std::string_view kMcpServerName = "penlore";

// Sets mcpServers.penlore of `file` to `entry`, replacing an earlier value
// whole, and writes the file back. Other servers and members stay. With
// `create_parent`, the file's folder is created first when missing.
Status register_mcp_server(const SharedJsonFile& file, nlohmann::json entry,
                           bool create_parent);

// Claude Code's `.claude.json`: {"args": ["mcp-serve"], "command": cli,
// "type": "stdio"}. The folder must exist. Errors "Failed to read
// .claude.json" / "Failed to parse .claude.json" leave the file untouched.
Status register_claude_mcp(const std::filesystem::path& claude_json, std::string_view cli_path);

}  // namespace penlore
