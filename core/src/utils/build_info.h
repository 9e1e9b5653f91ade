// Facts fixed when the program is built: its version and its platform.
#pragma once

#include <string>

namespace penlore {

// The application's version as built into it, such as "0.1.0".
std::string app_version();

// When this version was released, as "yyyy-mm-dd hh:mm:ss UTC".
std::string app_release_time();

// The operating-system family and processor architecture of the build,
// lower case and joined by '/', such as "linux/x86_64".
std::string build_platform();

}  // namespace penlore
