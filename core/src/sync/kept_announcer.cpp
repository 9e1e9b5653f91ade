/*
 * Keeps one listener for the whole process behind a mutex and calls a copy of it after unlocking,
 * so the listener may itself register or announce without deadlock.
 */
#include "sync/kept_announcer.h"

#include <mutex>

namespace penlore {
namespace {

std::mutex g_mutex;
KeptListener g_listener;

}  // namespace

void set_kept_listener(KeptListener listener) {
  std::lock_guard lock(g_mutex);
  g_listener = std::move(listener);
}

void announce_kept(const std::filesystem::path& repo, const MergeResolution& kept) {
  if (kept.empty()) return;
  KeptListener listener;
  {
    std::lock_guard lock(g_mutex);
    listener = g_listener;
  }
  if (listener) listener(repo, kept);
}

}  // namespace penlore
