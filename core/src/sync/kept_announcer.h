// Where what a sync kept is told. The desktop registers one listener at
// start-up (the window's notice of conflict copies); every pull, and every
// commit that settles a sync cut off before it could tell, reports to it
// what it kept, whichever command, thread or test of the connection ran it.
// Any thread may announce; the listener is set before the first sync.
#pragma once

#include <filesystem>
#include <functional>

#include "sync/merge/merge_conflicts.h"

namespace penlore {

using KeptListener =
    std::function<void(const std::filesystem::path& repo, const MergeResolution& kept)>;

void set_kept_listener(KeptListener listener);

// Tells the listener, when there is one and `kept` is not empty.
void announce_kept(const std::filesystem::path& repo, const MergeResolution& kept);

}  // namespace penlore
