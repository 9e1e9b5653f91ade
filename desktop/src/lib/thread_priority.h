// The priority of the calling thread for the processors and the disk, for
// background work that must leave both to what the user waits for. Threads
// it starts afterwards inherit it; it cannot be raised again without
// privileges.
#pragma once

namespace penlore {

// How far background work steps back.
enum class Background {
  // Yields to everything else of the machine (a pass no one waits for).
  lowest,
  // Yields to the application's own commands (a commit after a save).
  behind_commands,
};

void lower_this_threads_priority(Background how);

}  // namespace penlore
