// The shell's own components as the pages call them ("plugin:<component>|<command>"):
// dialogs, the opener, clipboard text, events, logging, notifications,
// process restart, application facts and window queries. Called after the
// permission check passed; a granted command that this platform does not
// offer answers "Command <key> is not available on this platform".
#pragma once

#include <string>

#include "lib/json.h"
#include "platform/linux/shell.h"

namespace penlore::gtk {

class WebWindow;

void handle_component_command(GtkShell& shell, WebWindow& caller, const std::string& key,
                              const Json& args, Reply reply);

// The program's arguments, kept for a restart.
void remember_program_arguments(int argc, char** argv);

}  // namespace penlore::gtk
