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

}  // namespace penlore
