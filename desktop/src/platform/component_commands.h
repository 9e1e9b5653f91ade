// The shell's own component commands ("plugin:<component>|<command>") as rows
// of the command table: application facts, clipboard text, dialogs, events,
// logging, notifications, the opener, process restart, the self-updater and
// window queries.
// Each body works on the `ComponentHost` of the request (`injected_host()`),
// so the rows know no toolkit.
//
// Long-running rows (the updater's transfers) run on the worker pool and
// answer from there.
//
// Adding a command is adding a row to `register_component_commands`; its
// permission is granted in the permission table (context/permissions.cpp).
#pragma once

#include <functional>
#include <string_view>

#include "lib/command_table.h"
#include "platform/component_host.h"

namespace penlore {

// The request's component host, never read from the arguments. A request
// made without one (not through the shell) is refused.
struct HostParam {
  using value_type = std::reference_wrapper<ComponentHost>;
};
inline HostParam injected_host() { return {}; }
Result<std::reference_wrapper<ComponentHost>> decode_param(const HostParam&,
                                                           const CommandRequest& request,
                                                           std::string_view command);

void register_component_commands(CommandTable& table);

}  // namespace penlore
