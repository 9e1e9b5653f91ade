#include "commands/search/search_activity.h"

#include <condition_variable>
#include <mutex>

namespace penlore {
namespace {

struct Activity {
  std::mutex mutex;
  std::condition_variable none_left;
  int running = 0;
};

Activity& activity() {
  // Never destroyed: a search may end on a worker while the process exits.
  static auto* state = new Activity();
  return *state;
}

}  // namespace

SearchUnderWay::SearchUnderWay() {
  Activity& a = activity();
  const std::lock_guard lock(a.mutex);
  ++a.running;
}

SearchUnderWay::~SearchUnderWay() {
  Activity& a = activity();
  const std::lock_guard lock(a.mutex);
  if (--a.running == 0) a.none_left.notify_all();
}

bool wait_until_no_search(std::chrono::milliseconds most) {
  Activity& a = activity();
  std::unique_lock lock(a.mutex);
  return a.none_left.wait_for(lock, most, [&] { return a.running == 0; });
}

}  // namespace penlore
