/*
 * Registers a GApplication to learn whether this process is the first start or a later one. The
 * first keeps its application object in the shared `Instance` and passes each "show" activation to
 * the stored handler; a later one activates that action on the remote instance, flushes the bus
 * and reports `handed_over`.
 */
#include "platform/linux/single_instance.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

#include "platform/linux/gobject_ptr.h"

namespace penlore::gtk {

namespace {

// The action a later start activates on the first one.
constexpr const char* kShowAction = "show";

struct Instance {
  // Lives as long as the process: it holds the id on the bus.
  GApplication* application = nullptr;
  std::function<void(const std::string&)> later_start;
};

Instance& instance() {
  static Instance state;
  return state;
}

void on_show(GSimpleAction*, GVariant* parameter, gpointer) {
  const auto& handler = instance().later_start;
  if (!handler) return;
  handler(parameter ? g_variant_get_string(parameter, nullptr) : "");
}

}  // namespace

InstanceClaim claim_instance(const std::string& app_id) {
  GApplication* application = g_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  // The action goes in before registration, which is when other processes can reach this one. Its
  // string type must match the variant a later start sends below.
  GObjectPtr<GSimpleAction> show(g_simple_action_new(kShowAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(show.get(), "activate", G_CALLBACK(on_show), nullptr);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(show.get()));
  ErrorSlot error;
  // Registration also succeeds when another process holds the id, so success alone does not mean
  // first; the remote check below tells the two apart.
  if (!g_application_register(application, nullptr, error.out())) {
    spdlog::warn("single instance: no session bus ({}); this start runs on its own", error.message());
    instance().application = application;
    return InstanceClaim::first;
  }
  if (!g_application_get_is_remote(application)) {
    instance().application = application;
    return InstanceClaim::first;
  }
  const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
  g_action_group_activate_action(G_ACTION_GROUP(application), kShowAction,
                                 g_variant_new_string(startup_id ? startup_id : ""));
  // The request is sent once it has left this process.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    // Activation only queues the message, and the process may end soon after this function
    // returns.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(application);
  return InstanceClaim::handed_over;
}

void on_later_start(std::function<void(const std::string& startup_id)> handler) {
  instance().later_start = std::move(handler);
}

}  // namespace penlore::gtk
