// What the sync and crash logs share: the record handed to the interface,
// where a log folder lives, the time of writing and the listing and
// clearing of a folder.
//
// The logs are kept in the data directory's .metadata folder. Before it
// exists, $XDG_STATE_HOME/penlore (default ~/.local/state/penlore) holds
// them, so that a log never makes an uninitialised data directory appear.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/files/data_layout.h"
#include "utils/datetime.h"
#include "utils/result.h"

namespace penlore {

// One log as handed to the interface.
struct LogFile {
  std::string filename;  // the file's name only, invalid bytes replaced
  std::string content;   // the whole file
};

// `folder` (the sync's or the crash logs) in the data directory's .metadata
// when the data directory exists, else under its name in the state folder;
// `last_resort` stands in for the state folder's base when neither
// $XDG_STATE_HOME nor a home folder is known. Resolved anew on every call;
// never fails.
std::filesystem::path log_folder(MetadataFile folder, const std::filesystem::path& last_resort);

// The local time of writing, taken once for the file name and the Time line.
struct LogTime {
  // RFC 3339 with a numeric offset (never "Z"); the fraction only when it is
  // not zero, in the fewest of 3, 6 or 9 digits that show it exactly.
  std::string stamp;
  // "%Y-%m-%d_%H-%M-%S" for the file name.
  std::string name_stem;
  long millis = 0;
};
LogTime log_time(TimePoint t);

// The newest 50 logs of `folder` whose names start with `prefix` and end in
// ".log", newest first; an empty list when the folder does not exist; the
// operating system's error text when it cannot be listed.
Result<std::vector<LogFile>> list_logs(const std::filesystem::path& folder,
                                       std::string_view prefix);

// Deletes the folder with everything in it; "cleared" also when it was
// already gone.
Result<std::string> clear_log_folder(const std::filesystem::path& folder);

// One listed entry as a LogFile; nothing when it cannot be read as UTF-8 text.
std::optional<LogFile> read_log_entry(const std::filesystem::directory_entry& entry);

}  // namespace penlore
