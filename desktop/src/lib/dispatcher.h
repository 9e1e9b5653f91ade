// The command dispatcher: the one handler of every command request of the
// pages.
//
//   CommandRequest request{.name = "search_all", .args = {{"query", "git"}}};
//   invoke_command(command_table(), std::move(request), [](bool ok, Json value) { ... });
//
// (The application's table and the calls against it: commands/command_rows.h.)
//
// The reply is called exactly once per known command:
//   ok == true:  `value` is the command's result (null for "nothing");
//   ok == false: `value` is a JSON string holding the error text, which the
//                page shows unchanged.
// Write `value` out with `json_text` (json.h).
//
// Quick commands reply before `dispatch_command` returns, on the calling
// thread. Long commands return at once and reply later from a worker pool
// thread; the shell marshals the reply to its own loop.
//
// Threading: the shell calls in from its user-interface thread, one request
// after another; tests and the test tool may call from any thread.
#pragma once

#include <functional>
#include <string>


#include "lib/command_table.h"
#include "lib/json.h"

namespace penlore {

using CommandReply = std::function<void(bool ok, Json value)>;

// Looks the name up (exactly, byte for byte) and runs the command. Returns
// false, without replying and without running anything, when the name is
// not in the table.
bool dispatch_command(const CommandTable& table, CommandRequest request, CommandReply reply);

// Like dispatch_command, but answers an unknown name itself with
// "Command {} not found" (the name as sent).
void invoke_command(const CommandTable& table, CommandRequest request, CommandReply reply);

// The refusal of an unknown name.
std::string command_not_found_text(const std::string& name);

}  // namespace penlore
