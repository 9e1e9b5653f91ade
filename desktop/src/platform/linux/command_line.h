// The program's command line, answered as a Linux program answers it:
// `--help` (`-h`) prints the usage and ends with status 0, `--version` is
// answered by the caller, and an unknown option or any other argument prints
// an error on standard error and ends with status 2. `--hidden`, which the
// start-at-login entry passes, is accepted and changes nothing.
//
// Threading: the main thread, before anything else starts.
#pragma once

namespace penlore::gtk {

struct CommandLine {
  // Print the version and end.
  bool version = false;
};

// Reads `argv`; ends the process for `--help` and for a wrong argument.
CommandLine parse_command_line(int argc, char** argv);

}  // namespace penlore::gtk
