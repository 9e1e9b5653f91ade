// Mirrors of the assistants' own instruction files in the data directory:
// selected files of ~/.claude go to claude-config, of ~/.cursor to
// cursor-config, so that they are versioned, synced and searchable.
//
// A mirror only adds and overwrites files, never deletes: a file removed
// from the assistant's folder keeps its copy. Every file-system failure is
// passed over and the mirror goes on with the next file. The home folder is
// taken from $HOME alone; without it the mirrors do nothing.
//
// The mirror is committed and pushed, so it keeps secrets out: links inside
// the assistant's folder are never followed (a link to ~/.ssh/id_ed25519
// would copy the key), environment files (".env", ".env.*") and files that
// hold a private-key block are passed over, and in the data directory no
// folder or file is written through a link. Cursor's mcp.json is copied with
// the values of every "env" and "headers" object replaced by "***", the
// argument after a credential flag (--token, --api-key, ...) and the value
// of such a `--flag=value` masked, and every other text masked with
// `redact_secrets` (user names and passwords in server addresses, tokens).
//
// No lock: two runs at once copy the same files and the last writer wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace penlore {

inline constexpr const char* kMaskedSecret = "***";

// $HOME when it is set, absolute and valid UTF-8: the assistants keep their
// folders there (also the plan folders that `delete_plan` looks into). A
// relative value would name folders below the working directory.
std::optional<std::filesystem::path> assistant_home_from_env();

void mirror_claude_config(const std::filesystem::path& root);
void mirror_cursor_config(const std::filesystem::path& root);

// The text of an MCP settings file with its secrets masked; nothing when the
// text is not JSON (such a file is not mirrored at all).
std::optional<std::string> mask_mcp_secrets(std::string_view json_text);

}  // namespace penlore
