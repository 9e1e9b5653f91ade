// The shell's log: standard output and the file "penlore.log" in the
// application's log folder (<user data dir>/<application id>/logs), level Info.
// The file rotates by size (penlore.1.log, penlore.2.log, …); the sync
// engine's progress lines and warnings go into it too. Every line is masked
// (logs/masked_log_sink.h) and the files are the user's alone (0600).
#pragma once

#include <cstddef>
#include <string>

namespace penlore::gtk {

inline constexpr std::size_t kLogFileBytes = 5 * 1024 * 1024;
inline constexpr std::size_t kLogFilesKept = 3;

// Sets up the default logger; a log file that cannot be opened leaves
// standard output alone.
void init_logging(const std::string& app_identifier);

}  // namespace penlore::gtk
