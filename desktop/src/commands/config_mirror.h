// Mirrors of the assistants' own instruction files in the data directory:
// selected files of ~/.claude go to claude-config, of ~/.cursor to
// cursor-config, so that they are versioned, synced and searchable.
//
// A mirror only adds and overwrites files, never deletes: a file removed
// from the assistant's folder keeps its copy. Every file-system failure is
// passed over and the mirror goes on with the next file. The home folder is
// taken from $HOME alone; without it the mirrors do nothing.
//
// Cursor's mcp.json is copied with the values of every "env" and "headers"
// object replaced by "***": the mirror is committed and pushed, and tool
// servers routinely keep API keys there.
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

// Every "md" file below `source` to the same relative path under `dest`.
void copy_md_tree(const std::filesystem::path& source, const std::filesystem::path& dest);
// Every file below `source`, recursively; links to folders are not entered.
void copy_dir_all(const std::filesystem::path& source, const std::filesystem::path& dest);
// The "md" files directly in `source` (except one named `excluded`) into
// `dest`, which is created even when nothing qualifies.
void copy_top_level_md(const std::filesystem::path& source, const std::filesystem::path& dest,
                       std::optional<std::string_view> excluded);
// For each entry of `source`: its docs, references and specs folders.
void copy_project_docs(const std::filesystem::path& source, const std::filesystem::path& dest);

// The text of an MCP settings file with its secrets masked; nothing when the
// text is not JSON (such a file is not mirrored at all).
std::optional<std::string> mask_mcp_secrets(std::string_view json_text);

}  // namespace penlore
