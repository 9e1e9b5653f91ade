// The index of files outside the data directory that the user opened or
// saved on the external files page: external-files-index.json in the
// anonymous drafts folder, a JSON array of at most 200 entries, newest
// recording first.
//
// The file is read whole and written whole, in place, by each command that
// uses it; nothing is cached between commands. The commands run one at a
// time on the user-interface thread, so no lock is taken; another process
// writing the file at the same time is not guarded against.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/datetime.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct ExternalFileEntry {
  std::string file_path;
  std::string file_name;
  std::string parent_dir;
  bool exists = false;
  std::string last_opened_at;
  std::optional<std::string> last_modified_at;
};
void to_json(Json& j, const ExternalFileEntry& r);

inline constexpr std::size_t kExternalFilesCap = 200;

// RFC 3339 in UTC: whole seconds, then a fraction only when there is one
// (3, 6 or 9 digits, the fewest that hold it exactly), then "+00:00".
std::string external_time_text(TimePoint t);

// The entry for a file's canonical path, with its metadata read now.
ExternalFileEntry external_file_entry_for(const std::filesystem::path& path, std::string last_opened_at);

// The entries in file order; no file (or an empty one) is the empty list.
// Creates the drafts folder when it is missing.
Result<std::vector<ExternalFileEntry>> load_external_files_index();
// Writes the entries in their order ("[]" when there are none).
Status save_external_files_index(const std::vector<ExternalFileEntry>& entries);

// Puts `entry` first, drops an older entry of the same path and cuts the
// list to 200 entries.
void record_external_file(std::vector<ExternalFileEntry>& entries, ExternalFileEntry entry);

// The listing order: latest activity first (the modification time when
// known, else the opening time, compared as texts), then by file name, then
// by path. For use with a stable sort.
bool listed_before(const ExternalFileEntry& a, const ExternalFileEntry& b);

}  // namespace penlore
