// The environment that child processes start with.
//
// This process never writes its own environment once threads run: glibc's
// setenv and unsetenv are not safe against a concurrent getenv or a child
// being started. Instead start-up takes a snapshot of the environment while
// the process is still single-threaded, and later changes (the proxy setting)
// live in an overlay that `run_process` lays over the snapshot for each child.
// A child started before a change keeps what it was given.
//
// Thread safety: `take_environment_snapshot` runs on the main thread before
// any other thread starts. The overlay may be set and the environment read
// from any thread; a mutex guards them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace penlore {

// One variable of the overlay: set to `value`, or removed when it has none.
struct EnvironmentChange {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const EnvironmentChange&) const = default;
};

// Copies this process's environment as the base of every child's. Without
// a snapshot (tests, tools that start no threads) the base is the
// environment as it is when each child starts.
void take_environment_snapshot();

// Replaces the whole overlay; an empty one gives children the base unchanged.
void set_environment_overlay(std::vector<EnvironmentChange> changes);

// "NAME=value" entries: the base with the overlay over it. Shared and never
// changed afterwards, so a child can be started from it without a copy.
std::shared_ptr<const std::vector<std::string>> child_environment_base();

}  // namespace penlore
