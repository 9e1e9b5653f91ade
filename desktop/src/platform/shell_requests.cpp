/*
 * Takes a bridge message from text to an answer: parsing yields a command name and arguments,
 * routing separates application commands from component commands and checks the latter's grant,
 * and the run step finds the command's row and replies. The run step checks no permission itself,
 * so a request must be routed first.
 */
#include "platform/shell_requests.h"

#include <utility>

#include "lib/dispatcher.h"
#include "permissions.h"
#include "platform/component_commands.h"

namespace penlore {

Result<ShellRequest> parse_shell_request(std::string_view message) {
  // With exceptions off, malformed text parses to a discarded value, which is no object, so it
  // meets the same refusal as a wrong shape.
  Json request = Json::parse(message, nullptr, false);
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    return make_error("Invalid command request");
  }
  ShellRequest parsed;
  parsed.cmd = request["cmd"].get<std::string>();
  // Only a missing key keeps the empty object: an explicit null arrives as null.
  if (request.contains("args")) parsed.args = std::move(request["args"]);
  return parsed;
}

Result<RequestRoute> route_shell_request(const PermissionAuthority& authority, std::string_view cmd,
                                         const std::string& window) {
  if (!is_component_command(cmd)) return RequestRoute::app_command;
  auto grants = check_component_command(authority, cmd, CommandOrigin{window, window, true});
  if (!grants) return grants.err();
  return RequestRoute::component;
}

const CommandTable& component_table() {
  static const CommandTable table = [] {
    CommandTable built;
    register_component_commands(built);
    return built;
  }();
  return table;
}

void run_component_command(const std::shared_ptr<ComponentHost>& host, const ShellRequest& request,
                           ShellReply reply) {
  const CommandRow* row = component_table().find(request.cmd);
  if (!row) {
    reply(false, "Command " + request.cmd + " is not available on this platform");
    return;
  }
  CommandRequest call;
  call.name = request.cmd;
  call.args = request.args;
  call.window = host->caller_label();
  call.app = host;
  if (row->mode == CommandMode::long_running) {
    // Runs on the worker pool and answers from there (the shell's replies
    // may come from any thread); the request keeps the host alive.
    dispatch_command(component_table(), std::move(call),
                     [reply = std::move(reply)](bool ok, Json value) { reply(ok, value); });
    return;
  }
  // The host holds the reply before the command starts, so that a command answering later can take
  // it; if none did, it is taken back below and answered with the outcome.
  host->set_reply(std::move(reply));
  CommandOutcome outcome = [&]() -> CommandOutcome {
    auto prepared = row->prepare(call);
    if (!prepared) return prepared.err();
    return (*prepared)();
  }();
  if (host->reply_taken()) return;
  ShellReply answer = host->take_reply();
  if (outcome) {
    answer(true, *outcome);
  } else {
    answer(false, outcome.error());
  }
}

}  // namespace penlore
