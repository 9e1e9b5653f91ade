/*
 * Remembers one thread's id and compares callers with it: on a match run_on_main calls the work
 * directly, otherwise it hands GLib a heap copy that free_work deletes.
 */
#include "platform/linux/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace penlore::gtk {
namespace {

// The default id matches no running thread, so on_main_thread is false until mark_main_thread
// runs.
std::atomic<std::thread::id> main_id{};

gboolean run_work(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_id.load() == std::this_thread::get_id(); }

void run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_work,
                             new std::function<void()>(std::move(work)), free_work);
}

}  // namespace penlore::gtk
