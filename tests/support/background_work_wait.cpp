// Linked into every desktop test program: before a test's temporary home
// goes, the background work its commands started (commits, syncs, index
// upkeep) is waited for.
#include <chrono>

#include "home_cleanup_hook.h"
#include "lib/thread_guard.h"

namespace {

const bool kRegistered = [] {
  penlore::testing::set_before_home_removed(
      [] { penlore::wait_for_background_work(std::chrono::seconds(60)); });
  return true;
}();

}  // namespace
