// Sync and crash logs: one file per logged synchronisation (sync_logs) or
// crash (crash_logs, plus a running latest.log), kept in the data
// directory's .metadata folder, and the listing and clearing the interface
// offers over them.
//
// Every text written passes through `redact_secrets`. The writers never fail
// and never end the process, so the panic hook can use them. There is no
// lock: two logs written within the same name's resolution share a name and
// the later replaces the earlier (latest.log keeps both crash texts).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

// One log as handed to the interface.
struct LogFile {
  std::string filename;  // the file's name only, invalid bytes replaced
  std::string content;   // the whole file
};

// The folders, resolved anew on every call: .metadata/sync_logs and
// .metadata/crash_logs of the data directory when it exists. Before it
// exists, $XDG_STATE_HOME/penlore (default ~/.local/state/penlore) holds
// them, so that a log never makes an uninitialised data directory appear.
std::filesystem::path sync_logs_dir();
std::filesystem::path crash_logs_dir();

// Writes sync_<local time with milliseconds>.log. `detail` is appended in a
// Detail section when it holds more than white space.
void write_sync_log(const std::string& operation, bool success, const std::string& message,
                    const std::optional<std::string>& detail) noexcept;

// Writes crash_<local time>.log and appends the same text to latest.log.
void write_crash_log(const std::string& kind, const std::string& message) noexcept;

// The newest 50 logs, newest first; an empty list when the folder does not
// exist; the operating system's error text when it cannot be listed.
Result<std::vector<LogFile>> get_sync_logs();
Result<std::vector<LogFile>> get_crash_logs();

// Deletes the folder with everything in it; "cleared" also when it was
// already gone.
Result<std::string> clear_sync_logs();
Result<std::string> clear_crash_logs();

// One listed entry as a LogFile; nothing when it cannot be read as UTF-8 text.
std::optional<LogFile> read_log_entry(const std::filesystem::directory_entry& entry);

}  // namespace penlore
