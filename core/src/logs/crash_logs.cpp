/*
 * Formats a crash report with its secrets masked, then stores it twice: as a file of its own and
 * at the end of latest.log. The result of each step is discarded, so a failed first copy still
 * lets the second be tried. Writing, listing and clearing each resolve the folder anew.
 */
#include "logs/crash_logs.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "secrets/redact.h"
#include "storage/files/files.h"
#include "utils/build_info.h"
#include "utils/text_file.h"
#include "utils/unique_fd.h"

namespace fs = std::filesystem;

namespace penlore {

fs::path crash_logs_dir() { return log_folder(MetadataFile::crash_logs, fs::path(".")); }

void write_crash_log(const std::string& kind, const std::string& message) noexcept {
  try {
    fs::path folder = crash_logs_dir();
    (void)create_dirs(folder);
    LogTime time = log_time(now());
    std::string text = fmt::format(
        "=== Penlore Crash Log ===\nTime: {}\nKind: {}\nVersion: {}\nOS: {}\n\n{}\n", time.stamp,
        redact_secrets(kind), app_version(), build_platform(), redact_secrets(message));
    (void)write_whole_file(folder / fmt::format("crash_{}.log", time.name_stem), text, 0600, true);
    // The mode given to open counts only on creation; fchmod also narrows an existing file.
    UniqueFd latest(::open((folder / "latest.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (latest.valid()) {
      (void)::fchmod(latest.get(), 0600);
      (void)write_all(latest.get(), "\n---\n" + text);
    }
  } catch (...) {
    // Called from the panic hook: never let a failed write end the process.
  }
}

// The prefix leaves latest.log out of the list.
Result<std::vector<LogFile>> get_crash_logs() { return list_logs(crash_logs_dir(), "crash_"); }

Result<std::string> clear_crash_logs() { return clear_log_folder(crash_logs_dir()); }

}  // namespace penlore
