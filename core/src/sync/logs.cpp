#include "sync/logs.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "sync/redact.h"
#include "utils/build_info.h"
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
  if (auto home = home_dir(); home.ok()) {
    fs::path data_dir = *home / ".penlore";
    std::error_code ec;
    if (fs::exists(data_dir, ec)) return data_dir / ".metadata" / folder;
  }
  return state_base(last_resort) / folder;
}

// A file name as text, ill-formed bytes replaced by U+FFFD.
std::string file_name_text(const fs::path& path) {
  std::string name;
  for_each_char(path.filename().native(), [&](char32_t c, std::string_view bytes) {
    if (c == 0xFFFD) {
      append_utf8(name, c);
    } else {
      name += bytes;
    }
  });
  return name;
}

fs::path temp_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

// The local time of writing, taken once for the file name and the Time line.
struct LogClock {
  tm local{};
  long nanos = 0;
};

LogClock now_local() {
  LogClock clock;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, &clock.local);
  clock.nanos = ts.tv_nsec;
  return clock;
}

std::string date_time(const tm& t, const char* date_sep, const char* between,
                      const char* time_sep) {
  return fmt::format("{:04}{}{:02}{}{:02}{}{:02}{}{:02}{}{:02}", t.tm_year + 1900, date_sep,
                     t.tm_mon + 1, date_sep, t.tm_mday, between, t.tm_hour, time_sep, t.tm_min,
                     time_sep, t.tm_sec);
}

// RFC 3339 with a numeric offset (never "Z"); the fraction only when it is
// not zero, in the fewest of 3, 6 or 9 digits that show it exactly.
std::string rfc3339(const LogClock& clock) {
  std::string text = date_time(clock.local, "-", "T", ":");
  if (clock.nanos % 1000000 == 0 && clock.nanos != 0) {
    text += fmt::format(".{:03}", clock.nanos / 1000000);
  } else if (clock.nanos % 1000 == 0 && clock.nanos != 0) {
    text += fmt::format(".{:06}", clock.nanos / 1000);
  } else if (clock.nanos != 0) {
    text += fmt::format(".{:09}", clock.nanos);
  }
  long offset = clock.local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  text += fmt::format("{}{:02}:{:02}", sign, offset / 3600, offset / 60 % 60);
  return text;
}

void write_whole(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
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

nlohmann::ordered_json serialize_log_file(const LogFile& log) {
  nlohmann::ordered_json json;
  json["filename"] = log.filename;
  json["content"] = log.content;
  return json;
}

fs::path sync_logs_dir() { return logs_dir("sync_logs", temp_folder()); }

fs::path crash_logs_dir() { return logs_dir("crash_logs", fs::path(".")); }

void write_sync_log(const std::string& operation, bool success, const std::string& message,
                    const std::optional<std::string>& detail) noexcept {
  try {
    fs::path folder = sync_logs_dir();
    std::error_code ec;
    fs::create_directories(folder, ec);
    LogClock clock = now_local();
    std::string text = fmt::format(
        "=== Penlore Sync Log ===\nTime: {}\nOperation: {}\nResult: {}\nVersion: {}\nOS: {}\n\n"
        "Message:\n{}\n",
        rfc3339(clock), redact_secrets(operation), success ? "success" : "failed", app_version(),
        build_platform(), redact_secrets(message));
    if (detail && !trim(*detail).empty()) {
      text += fmt::format("\nDetail:\n{}\n", redact_secrets(*detail));
    }
    std::string name = fmt::format("sync_{}_{:03}.log", date_time(clock.local, "-", "_", "-"),
                                   clock.nanos / 1000000);
    write_whole(folder / name, text);
  } catch (...) {
    // A log that cannot be written is not worth failing the caller for.
  }
}

void write_crash_log(const std::string& kind, const std::string& message) noexcept {
  try {
    fs::path folder = crash_logs_dir();
    std::error_code ec;
    fs::create_directories(folder, ec);
    LogClock clock = now_local();
    std::string text = fmt::format(
        "=== Penlore Crash Log ===\nTime: {}\nKind: {}\nVersion: {}\nOS: {}\n\n{}\n",
        rfc3339(clock), redact_secrets(kind), app_version(), build_platform(),
        redact_secrets(message));
    write_whole(folder / fmt::format("crash_{}.log", date_time(clock.local, "-", "_", "-")),
                text);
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
