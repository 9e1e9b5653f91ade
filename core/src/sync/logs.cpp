/*
 * Builds a sync log as one text, with the operation, message and detail redacted, and writes it
 * under a name made from the local time; listing and clearing work on the same folder and "sync_"
 * prefix.
 */
#include "sync/logs.h"

#include <fmt/format.h>

#include "secrets/redact.h"
#include "storage/files/files.h"
#include "utils/build_info.h"
#include "utils/path_text.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

fs::path temp_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

}  // namespace

fs::path sync_logs_dir() { return log_folder(MetadataFile::sync_logs, temp_folder()); }

void write_sync_log(const std::string& operation, bool success, const std::string& message,
                    const std::optional<std::string>& detail) noexcept {
  // The function is noexcept, so an exception that left it would end the process; finding the
  // folder and formatting are therefore inside the try too.
  try {
    fs::path folder = sync_logs_dir();
    (void)create_dirs(folder);
    LogTime time = log_time(now());
    // Redaction comes after shown_text, so secrets are looked for in the very text that is
    // written.
    std::string text = fmt::format(
        "=== Penlore Sync Log ===\nTime: {}\nOperation: {}\nResult: {}\nVersion: {}\nOS: {}\n\n"
        "Message:\n{}\n",
        time.stamp, redact_secrets(shown_text(operation)), success ? "success" : "failed",
        app_version(), build_platform(), redact_secrets(shown_text(message)));
    if (detail && !trim(*detail).empty()) {
      text += fmt::format("\nDetail:\n{}\n", redact_secrets(shown_text(*detail)));
    }
    // Milliseconds are padded to three digits (7 gives "007"), so names within one second sort by
    // time.
    std::string name = fmt::format("sync_{}_{:03}.log", time.name_stem, time.millis);
    (void)write_whole_file(folder / name, text, 0600, true);
  } catch (...) {
    // A log that cannot be written is not worth failing the caller for.
  }
}

Result<std::vector<LogFile>> get_sync_logs() { return list_logs(sync_logs_dir(), "sync_"); }

Result<std::string> clear_sync_logs() { return clear_log_folder(sync_logs_dir()); }

}  // namespace penlore
