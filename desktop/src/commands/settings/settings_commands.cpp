/*
 * Answers the settings page by reading or changing the stored desktop settings. Every setter goes
 * through one load, change and save cycle, and its success text is returned only after the save.
 * Two settings also reach outside the file: start at login changes the login entry before the
 * save, and the proxy is applied to child processes after it.
 */
#include "commands/settings/settings_commands.h"

#include "commands/settings/proxy.h"
#include "platform/desktop_services.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

// Loads the settings, lets `change` set one field and saves them whole.
template <typename Change>
Status change_settings(Change change) {
  DesktopSettings settings = load_desktop_settings();
  // Fields that `change` leaves alone are written back as they were just loaded.
  change(settings);
  return save_desktop_settings(settings);
}

// The setter's answer: `text` once the change is saved.
Result<std::string> settings_answer(Status saved, std::string text) {
  if (!saved) return saved.err();
  return text;
}

}  // namespace

DesktopSettings get_settings() {
  DesktopSettings settings = load_desktop_settings();
  if (StartAtLogin* start_at_login = desktop_services().start_at_login) {
    // Only the returned copy is corrected. When the state cannot be read, the stored flag stands.
    if (auto enabled = start_at_login->is_enabled()) settings.autostart = *enabled;
  }
  return settings;
}

Result<std::string> set_autostart(bool enabled) {
  StartAtLogin* start_at_login = desktop_services().start_at_login;
  if (!start_at_login) return make_error(window_text("Start at login is not available"));
  // The entry comes first, so a flag is never stored for a change that was refused.
  if (Status changed = enabled ? start_at_login->enable() : start_at_login->disable(); !changed) {
    return changed.err();
  }
  return settings_answer(change_settings([&](DesktopSettings& s) { s.autostart = enabled; }),
                enabled ? "Auto-start enabled" : "Auto-start disabled");
}

Result<std::string> set_clipboard_autostart(bool enabled) {
  return settings_answer(change_settings([&](DesktopSettings& s) { s.clipboard_autostart = enabled; }),
                enabled ? "Clipboard auto-start enabled" : "Clipboard auto-start disabled");
}

Result<std::string> set_control_copy_paste(bool enabled) {
  return settings_answer(change_settings([&](DesktopSettings& s) { s.control_copy_paste = enabled; }),
                enabled ? "Control copy/paste enabled" : "Control copy/paste disabled");
}

Result<std::string> set_import_file_size_limit_kb(std::uint64_t kb) {
  return settings_answer(change_settings([&](DesktopSettings& s) {
                  // A value out of range is no error: 100 is stored as 500 and 50000 as 20480, and
                  // the answer is still "ok".
                  s.import_file_size_limit_kb = clamp_import_size_limit_kb(kb);
                }),
                "ok");
}

Result<std::string> set_proxy(const std::string& mode_text, const std::string& url) {
  const ProxyMode mode = proxy_mode_from_request(mode_text);
  // Only a custom URL that will be used gets the full check. With mode "none", a text such as
  // "abc" passes on its length alone and is stored, while `proxy_environment` ignores it.
  if (mode == ProxyMode::custom && !url.empty()) {
    if (Status checked = check_proxy_url(url); !checked) return checked.err();
  } else if (Status length = check_proxy_url_length(url); !length) {
    return length.err();
  }
  Status saved = change_settings([&](DesktopSettings& s) {
    s.proxy_mode = mode;
    s.proxy_url = url;
  });
  if (!saved) return saved.err();
  // Must follow the save, because it loads the settings again from storage. After a failed save
  // the children keep their previous proxy.
  apply_proxy_env();
  return std::string("ok");
}

void register_settings_commands(CommandTable& table) {
  table.add({
      quick_command("get_settings", get_settings),
      quick_command("set_autostart", set_autostart, arg<bool>("enabled")),
      quick_command("set_clipboard_autostart", set_clipboard_autostart, arg<bool>("enabled")),
      quick_command("set_control_copy_paste", set_control_copy_paste, arg<bool>("enabled")),
      quick_command("set_import_file_size_limit_kb", set_import_file_size_limit_kb,
                    arg<std::uint64_t>("kb")),
      quick_command("set_proxy", set_proxy, arg<std::string>("mode"), arg<std::string>("url")),
  });
}

}  // namespace penlore
