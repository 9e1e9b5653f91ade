// The updates that checks have found, kept by number until one is installed.
//
// A check answers the page with a number for the update it found; the page
// names that number when it asks for the install, and the install takes the
// update (with the proxy and time-out of its check) from here. Only the
// newest few are kept: an older number is answered as not found, and the
// page checks again.
//
// A build installed by this process but not running yet (its restart was
// put off) counts as the current version for later checks: offering it again
// would install it over itself and lose the kept previous version.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "updater/updater.h"
#include "utils/semver.h"

namespace penlore {

struct FoundUpdate {
  AvailableUpdate update;
  UpdateRequestOptions options;  // those of the check that found it
};

inline constexpr std::size_t kFoundUpdatesKept = 8;

// Keeps `found` and returns its number (never 0).
std::uint64_t keep_found_update(FoundUpdate found);
// Removes and returns the update kept under `id`; none when there is none.
std::optional<FoundUpdate> take_found_update(std::uint64_t id);

void remember_installed_version(const SemanticVersion& version);
// The newer of `running` and the version installed by this process.
SemanticVersion version_to_update_from(const SemanticVersion& running);

}  // namespace penlore
