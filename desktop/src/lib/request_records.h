// Records that a command takes whole under one argument key.
//
// A record is read from a JSON object by its own field names (case matters,
// unknown keys are skipped) or from a JSON array by position. Fields with a
// default take it when absent; optional fields are none; a missing required
// field fails. Reasons: "missing field `{}`", "invalid length {}, expected
// {}", "invalid type: {}, expected {}".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/argument_decoding.h"
#include "lib/json_writer.h"

namespace penlore {

inline constexpr const char* kDefaultSpikeNoteContent = "Android Git sync spike note";

// The setup wizard's request (`init_penlore`).
struct InitRequest {
  std::string lang;
  std::string git_url;
  std::optional<std::string> ssh_key_path;
  std::optional<std::string> access_token;
  std::vector<std::string> editors;
};

// The mobile build's trial sync request; read and discarded on the desktop.
struct MobileGitSpikeRequest {
  std::string remote_url;
  std::string branch = "main";
  std::string username = "x-access-token";
  std::string token;
  std::string note_content = kDefaultSpikeNoteContent;
  bool reset = false;
};

// Where the user interface would lead the user from a notification. Its JSON
// keys are camelCase: page, focus, aiRecordsTab, openPath.
struct NotificationNavigateTarget {
  std::string page;
  std::optional<bool> focus;
  std::optional<std::string> ai_records_tab;
  std::optional<std::string> open_path;
};

// The six accelerator texts of the desktop settings.
struct KeyboardShortcuts {
  std::string global_search = "CmdOrCtrl+Shift+G";
  std::string app_search = "CmdOrCtrl+K";
  std::string quick_note = "CmdOrCtrl+N";
  std::string find_in_document = "CmdOrCtrl+F";
  std::string edit_selected = "CmdOrCtrl+E";
  std::string delete_selected = "CmdOrCtrl+Delete";
};
void to_json(Json& j, const KeyboardShortcuts& s);

template <>
struct ValueReader<InitRequest> {
  static Result<InitRequest> read(const nlohmann::json& value);
};
template <>
struct ValueReader<MobileGitSpikeRequest> {
  static Result<MobileGitSpikeRequest> read(const nlohmann::json& value);
};
template <>
struct ValueReader<NotificationNavigateTarget> {
  static Result<NotificationNavigateTarget> read(const nlohmann::json& value);
};
template <>
struct ValueReader<KeyboardShortcuts> {
  static Result<KeyboardShortcuts> read(const nlohmann::json& value);
};

}  // namespace penlore
