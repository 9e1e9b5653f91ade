// Start at login through an XDG autostart entry: `penlore.desktop` in the
// `autostart` folder of the user's configuration folder ($XDG_CONFIG_HOME
// when it is set and absolute, else ~/.config). Session managers start every
// entry there when the user logs in.
//
// No toolkit involved; safe from any thread (each call reads or writes the
// entry whole).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop_services.h"
#include "utils/result.h"

namespace penlore {

// The icon theme name of the installed application.
inline constexpr const char* kAutostartIconName = "penlore-desktop";

// The autostart folder; fails when no home folder can be found.
Result<std::filesystem::path> xdg_autostart_dir();

// The Exec value of a desktop entry that starts `program` with `args`: the
// program always quoted, an argument quoted when it holds a reserved
// character, with the entry's own escapes ("%%", backslashes) applied.
std::string desktop_entry_exec(const std::string& program, const std::vector<std::string>& args);

// What the desktop's session settings wrote into the user's entry to keep it
// from starting at login ("X-GNOME-Autostart-enabled=false", "Hidden=true").
struct AutostartOff {
  bool gnome_disabled = false;
  bool hidden = false;
  bool any() const { return gnome_disabled || hidden; }
};

class XdgAutostart : public StartAtLogin {
 public:
  // The entry starts `program` with `args` ("--hidden").
  XdgAutostart(std::filesystem::path program, std::vector<std::string> args);

  // Enabled while the entry exists and the desktop has not turned it off.
  Result<bool> is_enabled() override;
  // Writes the entry, on, creating the folder; replaces an earlier one.
  Status enable() override;
  Status disable() override;

  // When there is an entry and it no longer starts this program (the
  // executable moved: an update or a build folder elsewhere), writes it
  // afresh, keeping the desktop's "off". An entry that starts this program
  // is left as it is. True when it rewrote the entry.
  Result<bool> refresh();

 private:
  std::string entry_text(AutostartOff off) const;

  std::filesystem::path program_;
  std::vector<std::string> args_;
};

}  // namespace penlore
