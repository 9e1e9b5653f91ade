/*
 * Converts the result structs to JSON through `to_json` overloads, which nlohmann finds by
 * argument type whenever a record is assigned to a `Json`, including records nested in other
 * records or in vectors. Most are generated from a member list; the favorites records are written
 * by hand because their path keys may be missing altogether. `ProxyMode` is written as text.
 */
#include "lib/result_records.h"

namespace penlore {

// The macro turns each member's name into its key, so renaming a member also changes what the
// receiver sees, and reordering a list reorders the output.
PENLORE_JSON_RECORD(RuntimeInfo, family, os)
PENLORE_JSON_RECORD(MobileGitSpikeStep, name, ok, message)
PENLORE_JSON_RECORD(MobileGitSpikeResult, success, repo_path, note_path, commit_id, ahead, behind,
                    steps)
PENLORE_JSON_RECORD(LogFile, filename, content)
PENLORE_JSON_RECORD(SshKeyCandidate, path, public_key, source, recommended, reason, encrypted)
PENLORE_JSON_RECORD(CaptureResult, new_sessions, updated_sessions, skipped)
PENLORE_JSON_RECORD(SshKeySuggestion, candidates, recommended_key_path, deploy_keys_url)
PENLORE_JSON_RECORD(ClipSaveResult, saved, path, preview, timestamp)
PENLORE_JSON_RECORD(ClipboardWatchStatus, watching, clips_count, clips_dir)
PENLORE_JSON_RECORD(EditorDataRoots, claude_path, claude_exists, cursor_path, cursor_exists,
                    codex_path, codex_exists, anonymous_path, anonymous_exists)
PENLORE_JSON_RECORD(EditorDirEntry, name, rel_path, is_dir)
PENLORE_JSON_RECORD(EditorFileResult, success, rel_path, message)
PENLORE_JSON_RECORD(ExternalFileEntry, file_path, file_name, parent_dir, exists, last_opened_at,
                    last_modified_at)
PENLORE_JSON_RECORD(ExternalFileContent, entry, content)
PENLORE_JSON_RECORD(ExternalFileSaved, entry, message)
PENLORE_JSON_RECORD(ExternalOpenTarget, kind, page, root, rel_path, file_path)
PENLORE_JSON_RECORD(RelPathResult, rel_path, message)
PENLORE_JSON_RECORD(AppMeta, version, release_time, requires_cli, recommended_cli_version)
PENLORE_JSON_RECORD(CliStatus, installed, path, version, recommended_version, version_matches)
PENLORE_JSON_RECORD(DesktopSettings, autostart, clipboard_autostart, control_copy_paste, proxy_mode,
                    proxy_url, shortcuts, import_file_size_limit_kb)
PENLORE_JSON_RECORD(StepResult, name, ok, message)
PENLORE_JSON_RECORD(InitResult, success, steps, ssh_public_key, deploy_keys_url, needs_remote_sync)

// The two favorites records leave an absent path out instead of writing null.

void to_json(Json& j, const FavoriteItem& r) {
  // Starting from a fresh object drops whatever `j` held. Keys come out in the order assigned
  // below, and an absent path leaves no gap: title then directly follows target_id.
  j = Json::object();
  j["target_id"] = r.target_id;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  j["title"] = r.title;
  j["source_type"] = r.source_type;
  j["favorited_at"] = r.favorited_at;
  j["modified"] = r.modified;
  j["preview"] = r.preview;
  j["exists"] = r.exists;
  j["is_external"] = r.is_external;
}

// Here the paths come after content, unlike in `FavoriteItem`.
void to_json(Json& j, const FavoriteContent& r) {
  j = Json::object();
  j["target_id"] = r.target_id;
  j["title"] = r.title;
  j["content"] = r.content;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  j["source_type"] = r.source_type;
  j["exists"] = r.exists;
}

// A value outside the three enumerators also ends up as "system", so the result is never null.
const char* proxy_mode_text(ProxyMode mode) {
  switch (mode) {
    case ProxyMode::none: return "none";
    case ProxyMode::custom: return "custom";
    case ProxyMode::system: break;
  }
  return "system";
}

// Without this overload nlohmann would write the enum as its underlying integer.
void to_json(Json& j, ProxyMode mode) { j = proxy_mode_text(mode); }

}  // namespace penlore
