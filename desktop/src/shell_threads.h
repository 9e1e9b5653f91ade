// The detached threads the shell starts itself: the capture at start-up and
// the work of the tray's sync and capture items. Each reports only through
// events (the tray's) or not at all (start-up), and is guarded
// (thread_guard.h).
#pragma once

#include "lib/events.h"

namespace penlore {

// When the data directory exists: pull, capture, commit and sync once; the
// report and any error are dropped.
void spawn_capture_on_startup();

// Compiles the secret detector's rules off the main thread (the first mask
// or clipboard test then finds them ready) and logs, as an error, each one
// whose pattern does not compile: it would find nothing.
void spawn_secret_rule_check();

// `git-sync-start`, then `sync_to_git`, then `git-sync-end` with ok and its
// status or error text.
void spawn_tray_sync(AppHandle app);

// `git-sync-start`, then the body of `capture_conversations`, then
// `git-sync-end` with "{new} new, {updated} updated" or the error text.
void spawn_tray_capture(AppHandle app);

}  // namespace penlore
