// The rows the shell answers itself: start-up hand-shake, runtime facts and
// the placeholders of the mobile build, with the records they answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/argument_decoding.h"
#include "utils/json_fwd.h"

namespace penlore {

struct RuntimeInfo {
  std::string family;
  std::string os;
};
void to_json(Json& j, const RuntimeInfo& r);

struct MobileGitSpikeStep {
  std::string name;
  bool ok = false;
  std::string message;
};
void to_json(Json& j, const MobileGitSpikeStep& r);

struct MobileGitSpikeResult {
  bool success = false;
  std::string repo_path;
  std::optional<std::string> note_path;
  std::optional<std::string> commit_id;
  std::uint64_t ahead = 0;
  std::uint64_t behind = 0;
  std::vector<MobileGitSpikeStep> steps;
};
void to_json(Json& j, const MobileGitSpikeResult& r);

inline constexpr const char* kDefaultSpikeNoteContent = "Android Git sync spike note";

// The mobile build's trial sync request; read and discarded on the desktop.
struct MobileGitSpikeRequest {
  std::string remote_url;
  std::string branch = "main";
  std::string username = "x-access-token";
  std::string token;
  std::string note_content = kDefaultSpikeNoteContent;
  bool reset = false;
};
template <>
struct ValueReader<MobileGitSpikeRequest> {
  static Result<MobileGitSpikeRequest> read(const Json& value);
};

}  // namespace penlore
