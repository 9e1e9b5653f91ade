// Records of commands not built yet, declared ahead so that their JSON form
// is fixed and tested. Each record moves into the module of its command
// when that command is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/json_fwd.h"

namespace penlore {

struct ClipSaveResult {
  bool saved = false;
  std::string path;
  std::string preview;
  std::string timestamp;
};
void to_json(Json& j, const ClipSaveResult& r);

struct ClipboardWatchStatus {
  bool watching = false;
  std::uint64_t clips_count = 0;
  std::string clips_dir;
};
void to_json(Json& j, const ClipboardWatchStatus& r);

struct FavoriteItem {
  std::string target_id;
  std::optional<std::string> rel_path;       // left out when absent
  std::optional<std::string> absolute_path;  // left out when absent
  std::string title;
  std::string source_type;
  std::string favorited_at;
  std::string modified;
  std::string preview;
  bool exists = false;
  bool is_external = false;
};
void to_json(Json& j, const FavoriteItem& r);

struct FavoriteContent {
  std::string target_id;
  std::string title;
  std::string content;
  std::optional<std::string> rel_path;       // left out when absent
  std::optional<std::string> absolute_path;  // left out when absent
  std::string source_type;
  bool exists = false;
};
void to_json(Json& j, const FavoriteContent& r);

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

struct ExternalFileEntry {
  std::string file_path;
  std::string file_name;
  std::string parent_dir;
  bool exists = false;
  std::string last_opened_at;
  std::optional<std::string> last_modified_at;
};
void to_json(Json& j, const ExternalFileEntry& r);

struct ExternalFileContent {
  ExternalFileEntry entry;
  std::string content;
};
void to_json(Json& j, const ExternalFileContent& r);

struct ExternalFileSaved {
  ExternalFileEntry entry;
  std::string message;
};
void to_json(Json& j, const ExternalFileSaved& r);

struct ExternalOpenTarget {
  std::string kind;
  std::optional<std::string> page;
  std::optional<std::string> root;
  std::optional<std::string> rel_path;
  std::string file_path;
};
void to_json(Json& j, const ExternalOpenTarget& r);

struct RelPathResult {
  std::string rel_path;
  std::string message;
};
void to_json(Json& j, const RelPathResult& r);

}  // namespace penlore
