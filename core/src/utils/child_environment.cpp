/*
 * Merges a base environment and an overlay into the list children start with, all held in one
 * mutex-guarded state. With a snapshot, a change to either part rebuilds the merged list, which
 * readers then share; without one, each read merges the live environment anew. Snapshot and
 * overlay may be set in either order.
 */
#include "utils/child_environment.h"

#include <algorithm>
#include <mutex>
#include <string_view>

extern char** environ;

namespace penlore {
namespace {

struct EnvironmentState {
  std::mutex mutex;
  bool has_snapshot = false;
  std::vector<std::string> snapshot;
  std::vector<EnvironmentChange> overlay;
  // The snapshot with the overlay over it, rebuilt on every change.
  std::shared_ptr<const std::vector<std::string>> combined;
};

EnvironmentState& state() {
  static EnvironmentState instance;
  return instance;
}

std::vector<std::string> current_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::shared_ptr<const std::vector<std::string>> with_overlay(const std::vector<std::string>& base,
                                                             const std::vector<EnvironmentChange>& overlay) {
  auto out = std::make_shared<std::vector<std::string>>();
  out->reserve(base.size() + overlay.size());
  for (const auto& entry : base) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool changed = std::any_of(overlay.begin(), overlay.end(), [&](const auto& c) { return c.name == name; });
    if (!changed) out->push_back(entry);
  }
  // Changed names were left out above, so a removal needs no more work: A=1 and B=2, with A set to
  // 3 and B removed, give just A=3.
  for (const auto& change : overlay) {
    if (change.value) out->push_back(change.name + "=" + *change.value);
  }
  return out;
}

}  // namespace

void take_environment_snapshot() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.snapshot = current_environment();
  s.has_snapshot = true;
  s.combined = with_overlay(s.snapshot, s.overlay);
}

void set_environment_overlay(std::vector<EnvironmentChange> changes) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.overlay = std::move(changes);
  // Puts a new list in place rather than editing the old one, which callers may still be reading
  // without the lock.
  if (s.has_snapshot) s.combined = with_overlay(s.snapshot, s.overlay);
}

std::shared_ptr<const std::vector<std::string>> child_environment_base() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.has_snapshot) return s.combined;
  return with_overlay(current_environment(), s.overlay);
}

}  // namespace penlore
