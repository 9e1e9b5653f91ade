#include "commands/setup/remote_init_sync.h"

#include <optional>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/setup/setup_wizard.h"
#include "lib/background_sync.h"
#include "storage/files/config.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/git_errors.h"
#include "sync/git_runner.h"
#include "sync/logs.h"
#include "sync/network_lock.h"
#include "sync/progress.h"
#include "sync/repo_queries.h"
#include "sync/repo_setup.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The configured branch ("main" without a readable configuration), replaced
// by the remote's default branch when git accepts that name; the
// configuration follows such a change.
std::string sync_branch(const fs::path& dir) {
  const fs::path file = config_path(dir);
  std::optional<Config> config;
  if (entry_exists(file)) {
    if (auto loaded = load_config(file)) config = std::move(*loaded);
  }
  std::string branch = config ? config->git.branch : "main";
  const std::string remote_branch = remote_default_branch(dir);
  if (remote_branch.empty() || !check_branch_name(remote_branch)) return branch;
  if (config && config->git.branch != remote_branch) {
    config->git.branch = remote_branch;
    (void)save_config(*config, file);
  }
  return remote_branch;
}

Result<std::string> push_failure(const PushOutcome& push, const char* prefix) {
  return make_error(prefix + push.error.value_or(""));
}

// After a failed rebase: keeps the local commit, then resets to the remote's
// commit `target` and commits the setup's folders again. Only a backup that
// cannot be saved stops it (with the rebase aborted and nothing reset).
Status reapply_setup(const fs::path& dir, const std::string& target,
                     const std::optional<std::string>& local_commit,
                     const std::string& rebase_error) {
  std::optional<std::string> backup;
  if (local_commit) {
    auto saved = save_backup_ref(dir, *local_commit);
    if (!saved) {
      abort_rebase(dir);
      return make_error("could not keep the local commit: " + saved.error());
    }
    backup = *saved;
  }
  print_sync_line("init rebase failed, resetting to remote and re-applying init files" +
                  (backup ? "; the local commit is kept as " + *backup : std::string()));
  if (backup) {
    write_sync_log(kInitSyncLogOperation, false,
                   fmt::format("Rebase onto {} failed; local commit {} kept as {} before "
                               "the reset to the remote",
                               target, *local_commit, *backup),
                   rebase_error);
  }
  abort_rebase(dir);
  // `target` is a commit id or refs/remotes/…: never read as an option.
  run_git_ignore(dir, {"reset", "--hard", target});
  (void)create_layout(dir);
  create_wizard_folders(dir);
  (void)commit_all(dir, kReapplyCommitMessage);
  return ok_status();
}

Result<std::string> join_remote(const fs::path& dir) {
  const std::string branch = sync_branch(dir);
  auto exists = remote_branch_exists(dir, branch);
  // git's own text goes through the classifier, as a failed push's does: the
  // wizard shows this failure to a user who has just typed the URL.
  if (!exists) return make_error("remote check failed: " + humanize_git_error(exists.error()));

  if (!*exists) {
    // Another project's repository under another branch name gets nothing.
    if (auto refusal = refusal_for_new_branch(dir)) return make_error(*refusal);
    PushOutcome push = push_branch(dir, branch);
    if (!push.pushed) return push_failure(push, "Push failed: ");
    return std::string("Pushed to empty remote");
  }

  const std::string upstream = remote_tracking_ref(branch);
  const std::optional<std::string> tracked_before = ref_commit(dir, upstream);
  auto fetched = fetch_branch(dir, branch);
  if (!fetched) return make_error("fetch failed: " + fetched.error());
  if (!fetched->success) {
    return make_error("Fetch failed (SSH key may not be configured yet): " +
                      humanize_git_error(fetched->stderr_text));
  }

  // A remote that holds another project's history, or another user's data
  // when this folder holds data of its own, is refused before anything
  // moves; a remote that tracks this machine's own folders is merged without
  // them.
  if (join_of_histories(dir, upstream) == HistoryJoin::refuse) {
    print_sync_line("Sync refused: the remote holds another history");
    restore_tracking_ref(dir, branch, tracked_before);
    return make_error(kForeignHistoryMessage);
  }
  auto guarded = guard_local_folders(dir, upstream);
  if (!guarded) return make_error("rebase failed: " + guarded.error());
  if (guarded->refusal) {
    restore_tracking_ref(dir, branch, tracked_before);
    return make_error(*guarded->refusal);
  }

  std::optional<std::string> local_commit;
  if (auto head = run_git_checked(dir, {"rev-parse", "--verify", "HEAD"})) local_commit = *head;
  auto rebased = rebase_onto(dir, guarded->commit);
  if (!rebased) return make_error("rebase failed: " + rebased.error());
  if (!rebased->success) {
    if (auto reapplied = reapply_setup(dir, guarded->commit, local_commit, rebased->stderr_text);
        !reapplied) {
      return make_error("rebase failed: " + reapplied.error());
    }
  }

  PushOutcome push = push_branch(dir, branch);
  if (!push.pushed) return push_failure(push, "Merged remote history, but push failed: ");
  return std::string("Synced with remote");
}

}  // namespace

Result<std::string> post_init_remote_sync(const fs::path& dir) {
  // One time limit for the whole run, not one per git command: the wizard
  // waits for this outcome.
  SyncDeadlineScope deadline;
  // Before any setup there is no folder to hold the lock file, and none is
  // made for it: git's own failure is the answer then.
  auto result = entry_exists(dir) ? with_network_lock(dir, [&] { return join_remote(dir); })
                                  : join_remote(dir);
  if (!result) write_sync_log(kInitSyncLogOperation, false, result.error(), std::nullopt);
  return result;
}

void sync_remote_init(const AppHandle& app, const fs::path& root) {
  emit_event(app, kGitSyncStartEvent, nullptr);
  spawn_reported_git_work("sync_remote_init", app, false,
                          [root] { return post_init_remote_sync(root); });
}

void register_remote_init_sync_commands(CommandTable& table) {
  table.add(
      quick_command("sync_remote_init", sync_remote_init, injected_app(), injected_data_path()));
}

}  // namespace penlore
