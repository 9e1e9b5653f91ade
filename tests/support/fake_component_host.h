// Test support: a component host with two open windows, "main" and
// "quick-paste", that records what the component commands did to it;
// requests come from `caller`. Events may be emitted from any thread (the
// long-running rows emit from the worker pool). Header-only.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "permissions.h"
#include "platform/component_host.h"

namespace penlore::testing {

// Answers the host's queries from constants and public fields that a test can set, and notes what
// it is asked to do in other fields for the test to read afterwards. One mutex guards `emitted`
// alone, so events may come from several threads while the listener, dialog, window and exit
// records need one thread at a time. The permission authority is built on first use and then
// shared by all hosts of the process.
inline const PermissionAuthority& test_permission_authority() {
  static const PermissionAuthority built = build_permission_authority();
  return built;
}

class FakeHost : public ComponentHost {
 public:
  std::string package_name() const override { return "penlore"; }
  std::string version() const override { return version_text; }
  std::string identifier() const override { return "dev.penlore.app"; }
  const PermissionAuthority& permissions() const override { return test_permission_authority(); }
  std::string caller_label() const override { return caller; }
  std::string language() const override { return lang; }
  std::uint64_t add_listener(const std::string& event) override {
    listeners[++ids] = event;
    return ids;
  }
  // Draws from the same counter as add_listener, so the two never give out the same id: an add, a
  // call here and another add yield 1, 2 and 3.
  std::uint64_t next_listener_id() override { return ++ids; }
  void remove_listener(std::uint64_t id) override { listeners.erase(id); }
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard lock(mutex);
    emitted.push_back(name + " " + payload.dump());
  }
  void emit_to(const std::string& label, const std::string& name, const Json& payload) override {
    std::lock_guard lock(mutex);
    emitted.push_back(label + ":" + name + " " + payload.dump());
  }
  // The reply is kept, not called: the test answers by calling `dialog_reply`. A second dialog
  // replaces the first one's reply, though both specs stay in `dialogs`.
  void show_dialog(const DialogSpec& spec, ShellReply reply) override {
    dialogs.push_back(spec);
    dialog_reply = std::move(reply);
  }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  std::optional<WindowState> window_state(const std::string& label) const override {
    if (label != "main") return std::nullopt;
    WindowState state;
    // Points into this host, so the state must not outlive it.
    state.definition = &definition;
    state.visible = true;
    state.title = "Penlore";
    state.inner_width = 1600;
    state.inner_height = 1200;
    return state;
  }
  bool toggle_maximize(const std::string& label) override {
    // The count rises only for "main", and being nonzero after the increment it also makes the
    // answer true.
    return label == "main" && ++maximize_toggles;
  }
  bool change_window(const std::string& label, WindowChange change) override {
    if (label != "main" && label != "quick-paste") return false;
    // Indexed by the enumerator's value, so the names must keep the order of WindowChange.
    static constexpr const char* kNames[] = {"show", "hide", "focus"};
    changes.push_back(label + " " + kNames[static_cast<int>(change)]);
    return true;
  }

  void request_exit(int code) override { exit_codes.push_back(code); }

  // Returns a copy made under the lock, so a test can look through it while workers still emit.
  std::vector<std::string> emitted_events() const {
    std::lock_guard lock(mutex);
    return emitted;
  }

  std::string version_text = "1.2.3";
  std::uint64_t ids = 0;
  std::map<std::uint64_t, std::string> listeners;
  mutable std::mutex mutex;
  std::vector<std::string> emitted;  // guarded by `mutex`
  std::vector<DialogSpec> dialogs;
  ShellReply dialog_reply;
  int maximize_toggles = 0;
  std::vector<std::string> changes;
  std::vector<int> exit_codes;
  std::string caller = "main";
  std::string lang = "en";
  WindowDefinition definition;
};

}  // namespace penlore::testing
