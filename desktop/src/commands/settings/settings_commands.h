// The settings page's commands over the desktop settings: read them all, and
// change start at login, clipboard auto-start, the control copy/paste switch,
// the import size limit and the proxy, one at a time.
//
// Each setter is one cycle of load, change one field, save the whole file;
// a failed save is the answer, text unchanged. Quick commands on the
// user-interface thread, so two cycles never interleave.
#pragma once

#include <cstdint>
#include <string>

#include "commands/settings/desktop_settings.h"
#include "lib/command_table.h"
#include "utils/result.h"

namespace penlore {

// The stored settings, `autostart` replaced by the start-at-login entry's
// state when that can be read. Never fails, never writes.
DesktopSettings get_settings();

// Changes the start-at-login entry first (its failure is the answer and
// nothing is stored), then stores the flag. "Auto-start enabled" or
// "Auto-start disabled".
Result<std::string> set_autostart(bool enabled);

// "Clipboard auto-start enabled" / "... disabled". Starts or stops nothing.
Result<std::string> set_clipboard_autostart(bool enabled);

// "Control copy/paste enabled" / "... disabled".
Result<std::string> set_control_copy_paste(bool enabled);

// Stores `kb` bounded to 500..20480; "ok".
Result<std::string> set_import_file_size_limit_kb(std::uint64_t kb);

// Stores the mode ("custom" and "none" exactly, anything else system) with
// `url` as received, after checking a non-empty custom URL (see
// check_proxy_url), then applies the choice to child processes; "ok".
Result<std::string> set_proxy(const std::string& mode, const std::string& url);

// get_settings, set_autostart, set_clipboard_autostart,
// set_control_copy_paste, set_import_file_size_limit_kb, set_proxy.
void register_settings_commands(CommandTable& table);

}  // namespace penlore
