// Crash logs: one file per crash in crash_logs (log_files.h says where),
// plus a running latest.log, and the listing and clearing the interface
// offers over them.
//
// Every text written passes through `redact_secrets`. The writer never fails
// and never ends the process, so the panic hook can use it. There is no
// lock: two crashes within the same second share a name and the later
// replaces the earlier (latest.log keeps both texts).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "logs/log_files.h"
#include "utils/result.h"

namespace penlore {

// .metadata/crash_logs of the data directory, or the state folder's.
std::filesystem::path crash_logs_dir();

// Writes crash_<local time>.log and appends the same text to latest.log.
void write_crash_log(const std::string& kind, const std::string& message) noexcept;

// The newest 50 crash logs, newest first (list_logs).
Result<std::vector<LogFile>> get_crash_logs();

// Deletes the folder (clear_log_folder).
Result<std::string> clear_crash_logs();

}  // namespace penlore
