/*
 * Keeps found updates in one process-wide table: a check stores an update and gets a number, and
 * an install takes it out by that number, so each entry can be taken once. The same mutex guards
 * the installed version that later checks compare against.
 */
#include "updater/found_updates.h"

#include <map>
#include <mutex>

namespace penlore {
namespace {

struct Kept {
  std::mutex mutex;
  std::uint64_t last_id = 0;
  std::map<std::uint64_t, FoundUpdate> updates;  // ordered: the oldest first
  std::optional<SemanticVersion> installed;
};

Kept& kept() {
  static Kept instance;
  return instance;
}

}  // namespace

std::uint64_t keep_found_update(FoundUpdate found) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  const std::uint64_t id = ++k.last_id;
  // Numbers only grow, so the first key is the oldest: with a limit of 8, storing number 9 drops
  // number 1.
  k.updates.emplace(id, std::move(found));
  while (k.updates.size() > kFoundUpdatesKept) k.updates.erase(k.updates.begin());
  return id;
}

std::optional<FoundUpdate> take_found_update(std::uint64_t id) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  auto it = k.updates.find(id);
  if (it == k.updates.end()) return std::nullopt;
  FoundUpdate found = std::move(it->second);
  k.updates.erase(it);
  return found;
}

void remember_installed_version(const SemanticVersion& version) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  k.installed = version;
}

SemanticVersion version_to_update_from(const SemanticVersion& running) {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  // With 1.2.0 installed and 1.1.0 running this gives 1.2.0; on equal precedence the running
  // version is returned.
  if (k.installed && compare_precedence(*k.installed, running) > 0) return *k.installed;
  return running;
}

}  // namespace penlore
