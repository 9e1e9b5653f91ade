// Records of commands not built yet, declared ahead so that their JSON form
// is fixed and tested. Each record moves into the module of its command
// when that command is built.
#pragma once

#include <cstdint>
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

}  // namespace penlore
