// The JSON form of the records that commands answer with.
//
// Each record has its fields in declaration order and one writer,
// `to_json(Json&, const Record&)`, that writes the keys in that order. An
// optional text is written as null, except where a field says "left out when
// absent". Command bodies return these records; the command table writes
// them (command_table.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_result.h"
#include "lib/json_writer.h"
#include "lib/request_records.h"
#include "sync/logs.h"
#include "utils/ssh_keys.h"

namespace penlore {

// ---- The shell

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

// ---- Records of the core: sync and crash logs, SSH keys, capture

void to_json(Json& j, const LogFile& r);
void to_json(Json& j, const SshKeyCandidate& r);
void to_json(Json& j, const CaptureResult& r);

// ---- Clipboard, favorites, external files, local editor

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

// ---- Setup wizard and settings

struct AppMeta {
  std::string version;
  std::string release_time;
  bool requires_cli = false;
  std::string recommended_cli_version;
};
void to_json(Json& j, const AppMeta& r);

struct CliStatus {
  bool installed = false;
  std::string path;
  std::string version;
  std::string recommended_version;
  bool version_matches = false;
};
void to_json(Json& j, const CliStatus& r);

enum class ProxyMode { system, none, custom };
// "system", "none" or "custom".
const char* proxy_mode_text(ProxyMode mode);
void to_json(Json& j, ProxyMode mode);

struct DesktopSettings {
  bool autostart = false;
  // Off until the user turns it on: the watcher must not start before the
  // privacy notice the page shows when it is enabled has been accepted.
  bool clipboard_autostart = false;
  bool control_copy_paste = false;
  ProxyMode proxy_mode = ProxyMode::system;
  std::string proxy_url;
  KeyboardShortcuts shortcuts;
  std::uint64_t import_file_size_limit_kb = 2048;
};
void to_json(Json& j, const DesktopSettings& r);

struct SshKeySuggestion {
  std::vector<SshKeyCandidate> candidates;
  std::optional<std::string> recommended_key_path;
  std::optional<std::string> deploy_keys_url;
};
void to_json(Json& j, const SshKeySuggestion& r);

struct StepResult {
  std::string name;
  bool ok = false;
  std::string message;
};
void to_json(Json& j, const StepResult& r);

struct InitResult {
  bool success = false;
  std::vector<StepResult> steps;
  std::optional<std::string> ssh_public_key;
  std::optional<std::string> deploy_keys_url;
  bool needs_remote_sync = false;
};
void to_json(Json& j, const InitResult& r);

}  // namespace penlore
