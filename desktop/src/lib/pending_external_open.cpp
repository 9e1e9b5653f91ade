#include "lib/pending_external_open.h"

namespace penlore {

PendingExternalOpen& pending_external_open() {
  // Never destroyed: detached threads may outlive static destruction.
  static auto* instance = new PendingExternalOpen();
  return *instance;
}

std::vector<std::string> take_pending_external_opens(PendingExternalOpen& pending) {
  std::vector<std::string> taken;
  std::lock_guard lock(pending.mutex);
  taken.swap(pending.pending_paths);
  return taken;
}

}  // namespace penlore
