#include "commands/sync/remote_test.h"

#include <cerrno>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "lib/data_dir.h"
#include "storage/files/contained_path.h"
#include "storage/files/new_file.h"
#include "sync/commit_sync.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/logs.h"
#include "utils/text_file.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// A new text on every run, so that the first run always has a change to
// commit.
std::string probe_text() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return fmt::format("sync test at {}\n",
                     std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void remove_probe(const fs::path& probe) {
  std::error_code ec;
  fs::remove(probe, ec);
}

// Writes the probe as a new file of its own in the checked real folder: a
// folder that leads out of the data directory is refused, and whatever lies
// at the probe's name (a stale probe, a link) is removed, never written
// through. Returns the probe's path.
Result<fs::path> write_probe(const fs::path& root) {
  const fs::path rel(kSyncTestFile);
  auto folder = contained_write_path(root, rel.parent_path().generic_string(), CreateFolders::none);
  if (!folder) return folder;
  const fs::path probe = *folder / rel.filename();
  remove_probe(probe);
  auto created = create_new_file(probe, probe_text());
  if (!created) return created.err();
  if (!*created) return make_error(os_error_text(EEXIST));
  return probe;
}

// The run's failure or its push error, humanised; nothing when it pushed.
std::optional<std::string> run_failure(const Result<SyncOutcome>& run) {
  if (!run) return humanize_git_error(run.error());
  if (run->push_error) return humanize_git_error(*run->push_error);
  return std::nullopt;
}

}  // namespace

Result<std::string> test_remote_sync(const fs::path& root) {
  if (Status ready = check_initialized(root); !ready) return ready.err();
  if (!has_remote(root)) return make_error(kNoRemoteConfigured);
  // Another project's repository never gets the probe, and this folder
  // gets no probe commits for it.
  if (auto refusal = remote_refusal_locked(root)) return make_error(*refusal);
  auto probe = write_probe(root);
  if (!probe) return make_error(fmt::format(window_text("Write failed: {}"), probe.error()));

  // Started by the user: every file is compared, as by the sync button.
  auto first = commit_and_sync_locked(root, kSyncTestMessage, CommitScope::every_file);
  if (first && first->refusal) {
    // Nothing left this machine: the probe's removal is committed here only.
    remove_probe(*probe);
    (void)commit_all(root, kSyncTestCleanupMessage);
    return make_error(*first->refusal);
  }
  if (auto failure = run_failure(first)) {
    // A failed local commit leaves the probe in place; after a failed push
    // its removal is committed so that the working tree is clean again.
    if (first) {
      remove_probe(*probe);
      (void)commit_and_sync_locked(root, kSyncTestCleanupMessage);
    }
    return make_error(fmt::format(window_text("Push failed: {}"), *failure));
  }
  remove_probe(*probe);

  auto second = commit_and_sync_locked(root, kSyncTestCleanupMessage);
  if (second && second->refusal) return make_error(*second->refusal);
  if (auto failure = run_failure(second))
    return make_error(fmt::format(window_text("Cleanup push failed: {}"), *failure));
  return std::string(window_text("Sync OK"));
}

Result<std::string> test_remote_sync_command(const fs::path& root) {
  auto answer = test_remote_sync(root);
  if (!answer) write_sync_log(kSyncTestLogOperation, false, answer.error(), std::nullopt);
  return answer;
}

// The body refuses a missing data directory itself, so that the refusal is
// logged like every other failure of the test.
void register_remote_test_commands(CommandTable& table) {
  table.add(long_command("test_remote_sync", test_remote_sync_command, injected_data_path()));
}

}  // namespace penlore
