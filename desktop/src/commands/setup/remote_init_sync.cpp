#include "commands/setup/remote_init_sync.h"

#include <optional>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/setup/setup_wizard.h"
#include "lib/background_sync.h"
#include "storage/files/config.h"
#include "storage/files/files.h"
#include "storage/files/local_only_paths.h"
#include "sync/commit_sync.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/git/network_lock.h"
#include "sync/kept_announcer.h"
#include "sync/logs.h"
#include "sync/progress.h"
#include "sync/remote/remote_integration.h"
#include "sync/remote/repo_queries.h"
#include "sync/remote/repo_setup.h"
#include "sync/repository_state.h"
#include "utils/window_text.h"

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

// `failure`: the words the push's error is told in ("{}" the error).
Result<std::string> push_failure(const PushOutcome& push, const char* failure) {
  return make_error(fmt::format(fmt::runtime(failure), push.error.value_or("")));
}

Result<std::string> join_remote(const fs::path& dir) {
  // A state the user's git left (a stopped rebase, a merge) is theirs:
  // nothing is fetched, merged or pushed into it.
  if (auto refused = user_state_refusal(dir)) return make_error(*refused);
  const std::string branch = sync_branch(dir);
  auto exists = remote_branch_exists(dir, branch);
  // git's own text goes through the classifier, as a failed push's does: the
  // wizard shows this failure to a user who has just typed the URL.
  if (!exists)
    return make_error(
        fmt::format(window_text("remote check failed: {}"), humanize_git_error(exists.error())));

  if (!*exists) {
    // Another project's repository under another branch name gets nothing.
    if (auto refused = refusal_for_new_branch(dir)) return make_error(refused->refusal);
    PushOutcome push = push_branch(dir, branch);
    if (!push.pushed) return push_failure(push, window_text("Push failed: {}"));
    return std::string(window_text("Pushed to empty remote"));
  }

  const std::string upstream = remote_tracking_ref(branch);
  const std::optional<std::string> tracked_before = ref_commit(dir, upstream);
  auto fetched = fetch_branch(dir, branch);
  if (!fetched) return make_error(fmt::format(window_text("fetch failed: {}"), fetched.error()));
  if (!fetched->success) {
    return make_error(
        fmt::format(window_text("Fetch failed (SSH key may not be configured yet): {}"),
                    humanize_git_error(fetched->stderr_text)));
  }

  // The same decision as every pull's: another project's repository, or
  // another Penlore history while this folder holds commits of its own, is
  // refused before anything moves. The notes a new folder held before the
  // setup are merged onto the remote's history, never dropped.
  auto admission = admit_fetched_branch(dir, branch, tracked_before);
  if (!admission)
    return make_error(fmt::format(window_text("rebase failed: {}"), admission.error()));
  if (admission->kind == AdmissionKind::refused) return make_error(admission->refusal);
  remember_synced_remote(dir);
  Integration taken = integrate_remote(dir, *admission, branch, kReapplyCommitMessage);
  announce_kept(dir, taken.kept);
  if (!taken.pulled)
    return make_error(
        fmt::format(window_text("rebase failed: {}"), taken.failure.value_or("see the sync log")));
  // Folders the remote's tree may lack stay for the pages that list them;
  // the remote's own ignore rules stay, with the ones every Penlore folder
  // needs added (committed as the setup applied again).
  (void)create_layout_folders(dir);
  create_wizard_folders(dir);
  (void)restore_ignore_rules(dir);
  if (auto committed = commit_all(dir, kReapplyCommitMessage); !committed) {
    return make_error(fmt::format(window_text("rebase failed: {}"), committed.error()));
  }

  PushOutcome push = push_branch(dir, branch);
  if (!push.pushed)
    return push_failure(push, window_text("Merged remote history, but push failed: {}"));
  const std::string kept = conflict_summary(taken.kept);
  constexpr const char* kSynced = window_text("Synced with remote");
  return kept.empty() ? std::string(kSynced) : fmt::format(window_text("{}; {}"), kSynced, kept);
}

}  // namespace

Result<std::string> post_init_remote_sync(const fs::path& dir) {
  // One sync: a remote that goes silent costs the wizard, which waits for
  // this outcome, one wait, not one per git command.
  SyncRunScope one_sync;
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
