// Sync logs: one file per logged synchronisation in sync_logs (log_files.h
// says where), and the listing and clearing the interface offers over them.
//
// Every text written passes through `redact_secrets`. The writer never fails.
// There is no lock: two logs written within the same millisecond share a
// name and the later replaces the earlier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "logs/log_files.h"
#include "utils/result.h"

namespace penlore {

// .metadata/sync_logs of the data directory, or the state folder's.
std::filesystem::path sync_logs_dir();

// Writes sync_<local time with milliseconds>.log. `detail` is appended in a
// Detail section when it holds more than white space.
void write_sync_log(const std::string& operation, bool success, const std::string& message,
                    const std::optional<std::string>& detail) noexcept;

// The newest 50 sync logs, newest first (list_logs).
Result<std::vector<LogFile>> get_sync_logs();

// Deletes the folder (clear_log_folder).
Result<std::string> clear_sync_logs();

}  // namespace penlore
