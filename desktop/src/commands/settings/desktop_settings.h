// The per-machine desktop settings `desktop_settings.toml` in `.metadata`.
//
// There is no cache: every user loads the file at the moment it needs a
// value, so a change on disk applies to the next reader. The file is read
// whole and checked whole; a file that breaks any rule counts as absent and
// gives the default settings, never a mixture of stored and default values.
// Safe from any thread (no shared state; concurrent readers see whatever is
// on disk).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/argument_decoding.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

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
struct ValueReader<KeyboardShortcuts> {
  static Result<KeyboardShortcuts> read(const Json& value);
};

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

inline constexpr std::uint64_t kImportSizeLimitMinKb = 500;
inline constexpr std::uint64_t kImportSizeLimitMaxKb = 20480;

// The data directory joined with ".metadata/desktop_settings.toml"; touches nothing.
std::filesystem::path desktop_settings_path();

// The six accelerators at their defaults.
KeyboardShortcuts default_keyboard_shortcuts();

// The stored settings, or the defaults when the file is missing, unreadable
// (also a FIFO, a device or a file of more than 64 KiB, none of which is
// waited on or read whole), not UTF-8, not TOML, or breaks a rule
// (`autostart` missing or not a boolean, a known key of the wrong type, an
// unknown proxy mode), with why it was not used. A missing file is no fault.
// Missing optional keys take their own defaults; unknown keys are ignored.
// `import_file_size_limit_kb` comes back bounded to 500..20480.
struct SettingsRead {
  DesktopSettings settings;
  std::optional<std::string> unusable;  // why the file that is there was not used
};
SettingsRead read_desktop_settings();

// Tells the user that the settings file could not be used, for `reason`,
// once for each content it has had in this process: a warning in the log, a
// desktop notification, and a copy of the file kept beside it
// ("desktop_settings.toml.unreadable-" and the start of its SHA-256), so
// that the next save, which replaces it, loses nothing. Answers the copy's
// path when it made one now.
std::optional<std::filesystem::path> report_unusable_settings(const std::string& reason);

// `read_desktop_settings`; an unusable file is reported as above. Never
// fails; writes nothing but the copy of a bad file.
DesktopSettings load_desktop_settings();

// Writes the whole record over the file, in place, creating its folders
// (the data directory too) when missing: the six top-level keys in a fixed
// order, then the `shortcuts` table. A file that is there but could not be
// used is reported first (as above). Stores the values as given (no bounds,
// no accelerator check). Fails with the operating system's or the TOML
// writer's text.
Status save_desktop_settings(const DesktopSettings& settings);

// `kb` bounded to 500..20480.
std::uint64_t clamp_import_size_limit_kb(std::uint64_t kb);

}  // namespace penlore
