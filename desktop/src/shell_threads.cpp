/*
 * Starts work on detached threads, so the caller does not wait for it. The start-up jobs drop
 * their outcome or log it, while the tray jobs return a Result that the shared reporting helper
 * turns into the closing event.
 */
#include "shell_threads.h"

#include <filesystem>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "capture/capture_sync.h"
#include "commands/ai/capture_command.h"
#include "commands/sync/manual_sync.h"
#include "lib/background_sync.h"
#include "lib/data_dir.h"
#include "lib/thread_guard.h"
#include "secrets/redact.h"
#include "storage/files/files.h"

namespace penlore {

void spawn_capture_on_startup() {
  spawn_detached("capture_on_startup", [] {
    std::filesystem::path dir = sync_dir();
    std::error_code ec;
    // With an error_code the test does not throw: a folder that cannot be examined counts as
    // absent, and the thread ends without capturing.
    if (!std::filesystem::exists(dir, ec)) return;
    (void)auto_capture_cycle(dir);
  });
}

void spawn_secret_rule_check() {
  spawn_detached("secret_rule_check", [] {
    for (const std::string& problem : secret_rule_problems()) {
      spdlog::error("secret detector: {}", problem);
    }
  });
}

void spawn_tray_sync(AppHandle app) {
  spawn_reported_git_work("run_tray_sync", std::move(app), true,
                          [] { return sync_to_git(sync_dir()); });
}

void spawn_tray_capture(AppHandle app) {
  spawn_reported_git_work("run_tray_capture", std::move(app), true, []() -> Result<std::string> {
    auto dir = initialized_data_dir();
    if (!dir) return dir.err();
    auto run = capture_conversations(*dir);
    if (!run) return run.err();
    // Three new sessions and one updated give "3 new, 1 updated".
    return fmt::format("{} new, {} updated", run->new_sessions, run->updated_sessions);
  });
}

}  // namespace penlore
