// The shell's log: standard output and the file "penlore.log" in the
// application's log folder (<user data dir>/<application id>/logs), level Info.
#pragma once

#include <string>

namespace penlore::gtk {

// Sets up the default logger; a log file that cannot be opened leaves
// standard output alone.
void init_logging(const std::string& app_identifier);

}  // namespace penlore::gtk
