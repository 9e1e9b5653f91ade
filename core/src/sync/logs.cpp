#include "sync/logs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <chrono>

#include "sync/redact.h"
#include "storage/files.h"
#include "utils/build_info.h"
#include "utils/datetime.h"
#include "utils/home.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr std::size_t kListLimit = 50;

// Where logs go while the data directory does not exist. Creating
// ~/.penlore/.metadata here would make an empty folder look like an
// initialised data directory.
fs::path state_base(const fs::path& last_resort) {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return fs::path(state) / "penlore";
  }
  if (auto home = home_dir(); home.ok()) return *home / ".local" / "state" / "penlore";
  return last_resort / "penlore";
}

fs::path logs_dir(const char* folder, const fs::path& last_resort) {
  // sync_dir() cannot work without a home folder; the writers must still
  // not fail then, so the home folder is looked up first.
  if (auto home = home_dir(); home.ok()) {
    fs::path data_dir = sync_dir();
    std::error_code ec;
    if (fs::exists(data_dir, ec)) return data_dir / ".metadata" / folder;
  }
  return state_base(last_resort) / folder;
}

// A file name as text, ill-formed bytes replaced by U+FFFD.
std::string file_name_text(const fs::path& path) { return lossy_utf8(path.filename().native()); }

fs::path temp_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

// The local time of writing, taken once for the file name and the Time line.
struct LogTime {
  // RFC 3339 with a numeric offset (never "Z"); the fraction only when it is
  // not zero, in the fewest of 3, 6 or 9 digits that show it exactly.
  std::string stamp;
  // "%Y-%m-%d_%H-%M-%S" for the file name.
  std::string name_stem;
  long millis = 0;
};

LogTime log_time(TimePoint t) {
  // "YYYY-MM-DDTHH:MM:SS+HH:MM", converted by the one local-time module.
  std::string whole = timestamp_text(t);
  auto since_second = t.time_since_epoch() - std::chrono::floor<std::chrono::seconds>(t).time_since_epoch();
  long nanos = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_second).count());
  std::string fraction;
  if (nanos != 0 && nanos % 1000000 == 0) {
    fraction = fmt::format(".{:03}", nanos / 1000000);
  } else if (nanos != 0 && nanos % 1000 == 0) {
    fraction = fmt::format(".{:06}", nanos / 1000);
  } else if (nanos != 0) {
    fraction = fmt::format(".{:09}", nanos);
  }
  LogTime time;
  time.stamp = whole.substr(0, 19) + fraction + whole.substr(19);
  time.name_stem = whole.substr(0, 10) + "_" + whole.substr(11, 8);
  std::replace(time.name_stem.begin() + 11, time.name_stem.end(), ':', '-');
  time.millis = nanos / 1000000;
  return time;
}

Result<std::vector<LogFile>> list_logs(const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  if (fs::status(folder, ec).type() == fs::file_type::not_found || ec) {
    return std::vector<LogFile>{};
  }
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(ec.message());

  std::vector<std::pair<std::string, fs::directory_entry>> kept;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = file_name_text(it->path());
    if (name.starts_with(prefix) && name.ends_with(".log")) kept.emplace_back(std::move(name), *it);
  }
  // Names begin with the time of writing, so byte order is writing order.
  // Only the newest files are read: the rest would be cut anyway.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<LogFile> logs;
  for (const auto& [name, entry] : kept) {
    if (logs.size() == kListLimit) break;
    if (auto log = read_log_entry(entry)) logs.push_back(std::move(*log));
  }
  return logs;
}

Result<std::string> clear_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::exists(folder, ec)) {
    fs::remove_all(folder, ec);
    if (ec) return make_error(ec.message());
  }
  return std::string("cleared");
}

}  // namespace

fs::path sync_logs_dir() { return logs_dir("sync_logs", temp_folder()); }

fs::path crash_logs_dir() { return logs_dir("crash_logs", fs::path(".")); }

void write_sync_log(const std::string& operation, bool success, const std::string& message,
                    const std::optional<std::string>& detail) noexcept {
  try {
    fs::path folder = sync_logs_dir();
    (void)create_dirs(folder);
    LogTime time = log_time(now());
    std::string text = fmt::format(
        "=== Penlore Sync Log ===\nTime: {}\nOperation: {}\nResult: {}\nVersion: {}\nOS: {}\n\n"
        "Message:\n{}\n",
        time.stamp, redact_secrets(operation), success ? "success" : "failed", app_version(),
        build_platform(), redact_secrets(message));
    if (detail && !trim(*detail).empty()) {
      text += fmt::format("\nDetail:\n{}\n", redact_secrets(*detail));
    }
    std::string name = fmt::format("sync_{}_{:03}.log", time.name_stem, time.millis);
    (void)write_whole_file(folder / name, text);
  } catch (...) {
    // A log that cannot be written is not worth failing the caller for.
  }
}

void write_crash_log(const std::string& kind, const std::string& message) noexcept {
  try {
    fs::path folder = crash_logs_dir();
    (void)create_dirs(folder);
    LogTime time = log_time(now());
    std::string text = fmt::format(
        "=== Penlore Crash Log ===\nTime: {}\nKind: {}\nVersion: {}\nOS: {}\n\n{}\n",
        time.stamp, redact_secrets(kind), app_version(), build_platform(),
        redact_secrets(message));
    (void)write_whole_file(folder / fmt::format("crash_{}.log", time.name_stem), text);
    std::ofstream latest(folder / "latest.log", std::ios::binary | std::ios::app);
    latest << "\n---\n" << text;
  } catch (...) {
    // Called from the panic hook: never let a failed write end the process.
  }
}

Result<std::vector<LogFile>> get_sync_logs() { return list_logs(sync_logs_dir(), "sync_"); }

Result<std::vector<LogFile>> get_crash_logs() { return list_logs(crash_logs_dir(), "crash_"); }

Result<std::string> clear_sync_logs() { return clear_folder(sync_logs_dir()); }

Result<std::string> clear_crash_logs() { return clear_folder(crash_logs_dir()); }

std::optional<LogFile> read_log_entry(const fs::directory_entry& entry) {
  if (!entry.path().has_filename()) return std::nullopt;
  auto content = read_utf8_file(entry.path());
  if (!content.ok()) return std::nullopt;
  return LogFile{file_name_text(entry.path()), std::move(*content)};
}

}  // namespace penlore
