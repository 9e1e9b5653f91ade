#include "logs/log_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "storage/files/files.h"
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

// A file name as text, ill-formed bytes replaced by U+FFFD.
std::string file_name_text(const fs::path& path) { return lossy_utf8(path.filename().native()); }

}  // namespace

fs::path log_folder(MetadataFile folder, const fs::path& last_resort) {
  // sync_dir() cannot work without a home folder; the writers must still
  // not fail then, so the home folder is looked up first.
  if (auto home = home_dir(); home.ok()) {
    fs::path data_dir = sync_dir();
    std::error_code ec;
    if (fs::exists(data_dir, ec)) return metadata_path(data_dir, folder);
  }
  return state_base(last_resort) / metadata_name(folder);
}

LogTime log_time(TimePoint t) {
  // "YYYY-MM-DDTHH:MM:SS+HH:MM", converted by the one local-time module.
  std::string whole = timestamp_text(t);
  auto since_second =
      t.time_since_epoch() - std::chrono::floor<std::chrono::seconds>(t).time_since_epoch();
  long nanos =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_second).count());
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

Result<std::string> clear_log_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::exists(folder, ec)) {
    fs::remove_all(folder, ec);
    if (ec) return make_error(ec.message());
  }
  return std::string("cleared");
}

std::optional<LogFile> read_log_entry(const fs::directory_entry& entry) {
  if (!entry.path().has_filename()) return std::nullopt;
  auto content = read_utf8_file(entry.path());
  if (!content.ok()) return std::nullopt;
  return LogFile{file_name_text(entry.path()), std::move(*content)};
}

}  // namespace penlore
