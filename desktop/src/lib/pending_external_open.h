// `PendingExternalOpen`: file paths waiting for the user interface.
//
// One list for the whole process, guarded by its mutex; `app_ready` drains it.
// Nothing in the program adds to it today; the shell would, for files handed
// to it by the desktop.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace penlore {

struct PendingExternalOpen {
  std::mutex mutex;
  std::vector<std::string> pending_paths;
};

// The process-wide instance.
PendingExternalOpen& pending_external_open();

// Takes the whole list, leaving it empty. Body of `app_ready`.
std::vector<std::string> take_pending_external_opens(PendingExternalOpen& pending);

}  // namespace penlore
