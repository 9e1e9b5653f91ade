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

class XdgAutostart : public StartAtLogin {
 public:
  // The entry starts `program` with `args` ("--hidden").
  XdgAutostart(std::filesystem::path program, std::vector<std::string> args);

  // Enabled while the entry exists.
  Result<bool> is_enabled() override;
  // Writes the entry, creating the folder; replaces an earlier one.
  Status enable() override;
  Status disable() override;

  // When start at login is on and the entry no longer starts this program
  // (the executable moved, an update or a build folder elsewhere) or is an
  // older form, writes it afresh. True when it rewrote the entry.
  Result<bool> refresh();

 private:
  std::string entry_text() const;

  std::filesystem::path program_;
  std::vector<std::string> args_;
};

}  // namespace penlore
