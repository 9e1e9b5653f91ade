// The shell's component host on GTK: what the component commands
// (platform/component_commands.h) do to the windows, dialogs and events of
// this shell, for one request from one window.
#pragma once

#include <memory>

#include "platform/component_host.h"

namespace penlore::gtk {

class GtkShell;
class WebWindow;

// A host for one request from `caller`; both outlive the request's run.
std::shared_ptr<ComponentHost> make_component_host(GtkShell& shell, WebWindow& caller);

}  // namespace penlore::gtk
