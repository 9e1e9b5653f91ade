// The local editor's commands: the roots overview, listing a folder, and
// reading, writing, creating and deleting files and making folders inside
// the editor roots (editor_paths.h holds the roots and the path rules).
//
// Quick commands on the user-interface thread: one at a time, no lock, no
// thread, no event, neither the index nor git. Every failure is one text for
// the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct EditorDataRoots {
  std::string claude_path;
  bool claude_exists = false;
  std::string cursor_path;
  bool cursor_exists = false;
  std::string codex_path;
  bool codex_exists = false;
  std::string anonymous_path;
  bool anonymous_exists = false;
};
void to_json(Json& j, const EditorDataRoots& r);

struct EditorDirEntry {
  std::string name;
  std::string rel_path;
  bool is_dir = false;
};
void to_json(Json& j, const EditorDirEntry& r);

struct EditorFileResult {
  bool success = false;
  std::string rel_path;
  std::string message;
};
void to_json(Json& j, const EditorFileResult& r);

Result<EditorDataRoots> get_editor_data_roots();
// Folders first, then files, each by their lower-cased names.
Result<std::vector<EditorDirEntry>> list_editor_directory(const std::string& root, const std::string& rel);
Result<std::string> read_editor_home_file(const std::string& root, const std::string& rel);
Result<EditorFileResult> write_editor_file(const std::string& root, const std::string& rel,
                                           const std::string& content);
// Without a relative path, only the drafts folder: "untitled.md", then
// "untitled-2.md" and on, the first free name.
Result<EditorFileResult> create_editor_file(const std::string& root, const std::optional<std::string>& rel,
                                            const std::optional<std::string>& initial_content);
Result<EditorFileResult> delete_editor_file(const std::string& root, const std::string& rel);
Result<EditorFileResult> create_editor_directory(const std::string& root, const std::string& rel);
Result<std::string> resolve_editor_file_abs(const std::string& root, const std::string& rel);

}  // namespace penlore
