// One request from a page's bridge, as the shell receives it: the message
// read into a command name and arguments, the routing between the
// application's commands and the shell's own components, the components'
// permission check, and the run of a component command from its table.
// Nothing here names the toolkit; the GTK shell hands its requests over.
#pragma once

#include <string>
#include <string_view>

#include "lib/command_table.h"
#include "lib/json.h"
#include "platform/component_host.h"
#include "utils/result.h"

namespace penlore {

struct PermissionAuthority;

// A request message: `{"cmd": <text>, "args": <value>}`; `args` defaults to
// an empty object.
struct ShellRequest {
  std::string cmd;
  Json args = Json::object();
};
// Fails with "Invalid command request" when the message is no JSON object
// with a text `cmd`.
Result<ShellRequest> parse_shell_request(std::string_view message);

enum class RequestRoute { app_command, component };
// Where a request goes: an application command (no "plugin:" prefix), or a
// component command the calling window is granted; otherwise the refusal
// of the permission check.
Result<RequestRoute> route_shell_request(const PermissionAuthority& authority, std::string_view cmd,
                                         const std::string& window);

// The component table (built once).
const CommandTable& component_table();

// Runs a granted component command on `host`, answering `reply` once: now,
// later for a command that keeps the reply (a dialog), or from a worker
// thread for a long-running row (the updater's transfers). A key without a
// row answers "Command <key> is not available on this platform".
void run_component_command(const std::shared_ptr<ComponentHost>& host, const ShellRequest& request,
                           ShellReply reply);

}  // namespace penlore
