// The system-wide search shortcut from the desktop settings.
#pragma once

#include <functional>

#include "utils/result.h"

namespace penlore {

// Loads the settings, unregisters every global shortcut and registers the
// `global_search` accelerator with `handler` as the only one. Fails with
// "Invalid global search shortcut: " and the parser's message, or the
// registration's own error.
Status register_shortcuts_from_settings(std::function<void(bool pressed)> handler);

}  // namespace penlore
