// The plan import: the plan documents that Claude Code and Cursor write into
// ~/.claude/plans and ~/.cursor/plans are copied into plans/claude and
// plans/cursor of the data directory. Plans already there are recognised by
// their content hash, flat copies of an older layout (plans/NAME.md) that
// duplicate a copy below plans/claude or plans/cursor are removed, and of
// several files with the same content under plans only the newest is kept.
// Plans the user deleted from the repository (commands/plans/deleted_plans.h) are
// not copied again.
//
// Nothing is committed here; the next commit of the data directory takes the
// files along. Every file-system failure is passed over. No lock: two runs at
// once may copy or delete the same files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "storage/files/data_file_read.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct PlanSyncResult {
  uint64_t copied = 0;
  uint64_t duplicates_skipped = 0;
  uint64_t duplicates_removed = 0;

  bool operator==(const PlanSyncResult&) const = default;
};
void to_json(Json& j, const PlanSyncResult& r);

// SHA-256 of the bytes of a file of the data directory, as 64 lower-case
// hexadecimal digits; nothing when `reader` refuses the file or cannot read
// it (storage/files/data_file_read.h).
std::optional<std::string> sha256_file_hex(const DataFileReader& reader,
                                           const std::filesystem::path& path);


// Imports the plans of both assistants into the data directory `root`;
// three zeros without a usable $HOME.
PlanSyncResult import_external_plans(const std::filesystem::path& root);

// The command over the data directory `root`; after a run that copied or removed a file, refreshes
// the index and announces `files-changed` for "plans".
Result<PlanSyncResult> sync_external_plans(const std::filesystem::path& root);

}  // namespace penlore
