/*
 * Replaces the registered global shortcuts with the one in the settings, which are loaded on each
 * call.
 */
#include "commands/global_shortcut.h"

#include "commands/desktop_settings.h"
#include "platform/accelerator.h"
#include "platform/desktop_services.h"

namespace penlore {

Status register_shortcuts_from_settings(std::function<void(bool pressed)> handler) {
  GlobalShortcuts* shortcuts = desktop_services().shortcuts;
  if (!shortcuts) return make_error("Global shortcuts are not available");
  std::string accelerator = load_desktop_settings().shortcuts.global_search;
  // Parsed before anything is unregistered, so an accelerator that does not parse leaves the
  // earlier shortcuts in place.
  if (auto parsed = parse_accelerator(accelerator); !parsed) {
    return make_error("Invalid global search shortcut: " + parsed.error());
  }
  shortcuts->unregister_all();
  return shortcuts->register_shortcut(accelerator, std::move(handler));
}

}  // namespace penlore
