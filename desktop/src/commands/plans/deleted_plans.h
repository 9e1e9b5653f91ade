// Plans the user deleted from the repository alone, kept as the SHA-256 of
// their content in .metadata/deleted_plans (one digest a line), so that the
// plan import does not copy the assistant's original back in. The file stays
// on this device, as everything under .metadata.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "utils/result.h"

namespace penlore {

// The digests recorded under the data directory `root`; none when the file
// is missing or unreadable.
std::set<std::string> read_deleted_plan_digests(const std::filesystem::path& root);

// Records the content of the plan file `plan` (read before it is removed).
// Nothing is written when the digest is already there.
Status record_deleted_plan(const std::filesystem::path& root, const std::filesystem::path& plan);

}  // namespace penlore
