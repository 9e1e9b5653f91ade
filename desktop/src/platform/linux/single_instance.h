// One application per user session. The first start owns the application's
// id on the session bus (a GApplication); a later start hands its request to
// that one, which shows and focuses its main window, and ends.
//
// Threading: the main thread.
#pragma once

#include <functional>
#include <string>

namespace penlore::gtk {

enum class InstanceClaim {
  // This process is the application; later starts come to it.
  first,
  // Another process is the application and has been asked to show itself.
  handed_over,
};

// Claims `app_id` on the session bus. A start that finds it taken asks the
// running application to show itself, passing the launcher's startup id
// (DESKTOP_STARTUP_ID), and answers `handed_over`. Without a session bus the
// program runs on its own (a warning is logged).
InstanceClaim claim_instance(const std::string& app_id);

// What the first start does for each later one, on the main loop, with the
// later start's startup id (empty when it had none). Later starts that come
// before a handler is set are dropped.
void on_later_start(std::function<void(const std::string& startup_id)> handler);

}  // namespace penlore::gtk
