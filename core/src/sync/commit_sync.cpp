#include "sync/commit_sync.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <thread>

#include "storage/files/files.h"
#include "storage/files/git_folder.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/kept_announcer.h"
#include "sync/working_tree/kept_local_files.h"
#include "sync/working_tree/move_record.h"
#include "sync/logs.h"
#include "sync/git/network_lock.h"
#include "sync/progress.h"
#include "sync/remote/outgoing_commits.h"
#include "sync/remote/remote_history.h"
#include "sync/repository_state.h"
#include "sync/remote/repo_setup.h"
#include "sync/working_tree/working_tree_move.h"
#include "utils/path_text.h"
#include "utils/text_search.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Commits of what was saved while a sync ran, each followed by the pull
// that it stood in the way of.
constexpr int kPostponedRounds = 3;

constexpr std::array<milliseconds, 3> kPushBackoff = {milliseconds(500), milliseconds(1500),
                                                      milliseconds(3500)};
constexpr std::array<std::string_view, 11> kTransientPushMarkers = {"more than 5 connections",
                                                                    "grpc receive",
                                                                    "rpc error",
                                                                    "resource exhausted",
                                                                    "too many requests",
                                                                    " 429 ",
                                                                    "status 429",
                                                                    "connection reset",
                                                                    "broken pipe",
                                                                    "connection timed out",
                                                                    "temporarily unavailable"};

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// One local commit (staging.h), unless the index holds conflicts git left.
Result<bool> commit_once(const fs::path& repo_path, const std::string& message,
                         CommitScope scope, std::vector<LeftOutFile>& left_out,
                         WorkingTreeLook& look) {
  auto repo = git2_open(repo_path.string());
  if (!repo) return repo.err();
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo->get()); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);
  // Conflicts git left in the index are the user's to resolve: nothing is
  // touched, not even a date.
  if (auto refused = unmerged_refusal(repo_path, index.get())) return make_error(*refused);
  return stage_and_commit(repo_path, repo->get(), index.get(), message, scope, left_out, &look);
}

// One push of HEAD to `branch`: pushed, or the classified user message.
PushOutcome push_attempt(const fs::path& repo, const Result<std::string>& branch) {
  std::string detail;
  if (!branch) {
    detail = branch.error();
  } else {
    // The branch by its full name: a tag of the same name on the remote
    // would make the short one match both.
    auto run = run_git_output(
        repo, {"push", "-u", "--end-of-options", "origin", "HEAD:refs/heads/" + *branch});
    if (!run) {
      detail = run.error();
    } else {
      std::string both = run->stdout_text + " " + run->stderr_text;
      const bool nothing_to_send =
          contains(both, "Everything up-to-date") || contains(both, "up to date");
      if (run->success || nothing_to_send) {
        remember_synced_remote(repo);
        return PushOutcome{true, std::nullopt, !nothing_to_send};
      }
      const std::string& printed = !run->stderr_text.empty() ? run->stderr_text : run->stdout_text;
      std::optional<std::string> killed = ended_by_signal("push", *run, printed);
      detail = killed             ? std::move(*killed)
               : !printed.empty() ? printed
                                  : fmt::format("git push exited with code {} without a message",
                                                run->exit_code);
    }
  }
  return PushOutcome{false, classify_git_error(detail)};
}

bool is_transient(const std::string& message) {
  std::string lower = to_lower(message);
  for (std::string_view marker : kTransientPushMarkers) {
    if (contains(lower, marker)) return true;
  }
  return false;
}

// The pull's strategies, one after the other (pull_with_report).
PullResult pull_steps(const fs::path& repo);

// The commit HEAD names; nothing for an unborn branch or a repository that
// cannot be read.
std::optional<git_oid> head_id(const fs::path& repo) {
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;
  git_oid id;
  if (git_reference_name_to_id(&id, opened->get(), "HEAD") < 0) return std::nullopt;
  return id;
}

}  // namespace

std::string postponed_sync_message(const std::string& path) {
  return "Not synced yet: " + shown_text(path) +
         " was saved here again and again while the sync ran, where the remote's changes go. "
         "It is committed here; the next sync merges the two.";
}

Result<SyncOutcome> commit_all(const fs::path& repo, const std::string& message,
                               CommitScope scope) {
  // Held until the commit is written: lock files found meanwhile without a
  // git process at work are left over from a commit that was killed.
  std::optional<MetadataLock> commit_lock = acquire_metadata_lock(repo, kCommitLockFile);
  if (commit_lock) clear_stale_git_locks(repo, /*commit_lock_held=*/true);
  // The repository's state first (repository_state.h): a state the user's
  // git left refuses before anything is touched. A sync cut off while it
  // moved the working tree is settled then, before anything is staged: its
  // half-written files are never committed as this machine's edit.
  SettledState settled = settle_repo_state(repo);
  if (settled.refusal) return make_error(*settled.refusal);
  SyncOutcome outcome;
  outcome.kept = std::move(settled.kept);
  announce_kept(repo, outcome.kept);
  auto committed = commit_once(repo, message, scope, outcome.left_out, outcome.look);
  // An index damaged past its header is found only by reading it whole.
  if (!committed && rebuild_damaged_index(repo)) {
    outcome.left_out.clear();
    outcome.look = {};
    committed = commit_once(repo, message, scope, outcome.left_out, outcome.look);
  }
  if (!committed) return committed.err();
  outcome.committed = *committed;
  sort_left_out(outcome.left_out);
  return outcome;
}

Result<SyncOutcome> commit_and_sync(const fs::path& repo, const std::string& message,
                                    CommitScope scope) {
  SyncRunScope one_sync;
  auto outcome = commit_all(repo, message, scope);
  if (!outcome) return outcome;
  // The commit keeps the data; the answer tells that no sync was possible.
  if (auto config = check_repo_config(repo); !config) return config.err();
  if (!has_remote(repo)) return outcome;
  // The sync button pulls before its commit: where HEAD holds what that
  // pull fetched, nothing is pulled again; a remote that moved on since is
  // met after the push (below).
  PullResult pull;
  if (auto branch = configured_branch(repo); branch && holds_fetch_of_this_sync(repo, *branch)) {
    pull.pulled = true;
    pull.fetch_reused = true;
  } else {
    pull = pull_with_report(repo);
  }
  // Written here while this sync ran, where the remote's changes go: that is
  // committed too, then merged. A note saved again and again meanwhile gets
  // a few rounds. Every file is compared: the pull named a change that the
  // commit's hint may not hold.
  for (int round = 0; pull.postponed && round < kPostponedRounds; ++round) {
    auto again = commit_all(repo, message, CommitScope::every_file);
    if (!again) return again.err();
    outcome->committed = outcome->committed || again->committed;
    outcome->kept.append(again->kept);
    // The later look is the one the index is to take.
    if (again->look.walk) outcome->look = std::move(again->look);
    // What is still left out now: the files left out before are still there.
    outcome->left_out = std::move(again->left_out);
    PullResult next = pull_with_report(repo);
    next.changed = next.changed || pull.changed;
    next.changed_paths.insert(next.changed_paths.begin(), pull.changed_paths.begin(),
                              pull.changed_paths.end());
    next.kept.entries.insert(next.kept.entries.begin(), pull.kept.entries.begin(),
                             pull.kept.entries.end());
    pull = std::move(next);
  }
  outcome->pulled_changes = pull.changed;
  outcome->pulled_paths = std::move(pull.changed_paths);
  if (pull.changed) name_what_the_pull_passed_over(repo, outcome->left_out);
  outcome->kept.append(pull.kept);
  if (pull.refusal) {
    outcome->refusal = std::move(pull.refusal);
    return outcome;
  }
  if (pull.network_error) {
    outcome->push_error = network_failure_message(*pull.network_error);
    return outcome;
  }
  if (pull.postponed) {
    // The remote's commits are not in HEAD: a push would only be refused.
    outcome->postponed = std::move(pull.postponed);
    return outcome;
  }
  if (auto branch = configured_branch(repo)) {
    if (auto held = unpushable_commit(repo, *branch)) {
      outcome->refusal = std::move(held);
      return outcome;
    }
  }
  PushOutcome push = push_with_retries(repo);
  if (!push.pushed && pull.fetch_reused && push.error && names_history_change(*push.error)) {
    // The remote moved on since this sync fetched it: fetch, merge, push.
    forget_fetch_of_this_sync();
    PullResult again = pull_with_report(repo);
    outcome->pulled_changes = outcome->pulled_changes || again.changed;
    outcome->pulled_paths.insert(outcome->pulled_paths.end(), again.changed_paths.begin(),
                                 again.changed_paths.end());
    outcome->kept.append(again.kept);
    if (again.refusal) {
      outcome->refusal = std::move(again.refusal);
      return outcome;
    }
    if (!again.network_error) push = push_with_retries(repo);
  }
  outcome->pushed = push.pushed;
  outcome->sent = push.sent;
  outcome->push_error = std::move(push.error);
  return outcome;
}

Result<SyncOutcome> commit_and_sync_locked(const fs::path& repo, const std::string& message,
                                           CommitScope scope) {
  return with_network_lock(repo, [&] { return commit_and_sync(repo, message, scope); });
}

PullResult pull_with_report(const fs::path& repo) {
  KeptLocalFiles kept = keep_local_files(repo);
  const std::optional<git_oid> before = head_id(repo);
  // A sync cut off while it moved the working tree is finished by this one.
  const bool move_to_finish = entry_exists(git_dir_of(repo) / kMoveRecordFile);
  PullResult result = pull_steps(repo);
  const std::optional<git_oid> after = head_id(repo);
  result.changed = before.has_value() != after.has_value() ||
                   (before && after && !git_oid_equal(&*before, &*after));
  // Only a pull that moved HEAD, finished a move or rebuilt the index wrote
  // what git tracks: else the local-only folders are as they were, and the
  // index (1 MB at 10,000 notes) is not read for them.
  if (result.changed || move_to_finish || result.repaired) restore_local_files(repo, kept);
  announce_kept(repo, result.kept);
  return result;
}

PullResult pull_with_report_locked(const fs::path& repo) {
  return with_network_lock(repo, [&] { return pull_with_report(repo); });
}


namespace {

// The log line of a refusal.
std::string refusal_line(const Admission& admission) {
  switch (admission.cause.value_or(RefusalCause::another_project)) {
    case RefusalCause::another_project:
      return "Sync refused: the remote holds another project's history";
    case RefusalCause::another_penlore_history:
      return "Sync refused: the remote holds another Penlore history";
    case RefusalCause::rewritten:
      return "Sync refused: the remote's history was rewritten since the last sync";
    case RefusalCause::branch_moved:
      return "Sync refused: the remote's default branch is another one now";
  }
  return "Sync refused: " + admission.refusal;
}

PullResult pull_steps(const fs::path& repo) {
  PullResult result;
  SettledState settled = settle_repo_state(repo);
  result.repaired = settled.repaired;
  if (settled.refusal) {
    result.refusal = std::move(settled.refusal);
    result.refused_by_state = true;
    return result;
  }
  result.kept = std::move(settled.kept);
  auto branch = configured_branch(repo);
  if (!branch) {
    print_sync_line("Pull command error: " + branch.error());
    return result;
  }
  const std::string& b = *branch;

  // One fetch; everything after it is local, so that a network that fails
  // is never taken for a conflict.
  result.fetch_reused = fetched_in_this_sync(repo, b);
  const FetchResult fetch =
      result.fetch_reused
          ? FetchResult{FetchStatus::fetched, {}, ref_commit(repo, remote_tracking_ref(b))}
          : fetch_remote_branch(repo, b);
  switch (fetch.status) {
    case FetchStatus::fetched:
      break;
    case FetchStatus::network:
      print_sync_line("Pull skipped: network unreachable");
      result.network_error = fetch.detail;
      return result;
    case FetchStatus::no_branch:
      print_sync_line(fmt::format("Pull skipped: the remote has no branch {} yet", b));
      if (std::optional<Admission> refused = refusal_for_new_branch(repo)) {
        print_sync_line(refusal_line(*refused));
        result.refusal = refused->refusal;
      }
      return result;
    case FetchStatus::failed:
      print_sync_line(contains(fetch.detail, "unable to access")
                          ? std::string("Pull skipped: network unreachable")
                          : "All pull strategies failed: " + fetch.detail);
      // What no other sync mends is the answer (a remote of another hash
      // algorithm): a push would only fail for it again.
      result.refusal = cause_on_this_computer(fetch.detail);
      return result;
  }

  auto admission = admit_fetched_branch(repo, b, fetch.previous);
  if (!admission) {
    print_sync_line("All pull strategies failed: " + admission.error());
    return result;
  }
  if (admission->kind == AdmissionKind::refused) {
    print_sync_line(refusal_line(*admission));
    result.refusal = admission->refusal;
    return result;
  }
  remember_synced_remote(repo);
  Integration taken = integrate_remote(repo, *admission, b, kSetupReapplyCommitMessage);
  result.pulled = taken.pulled;
  result.postponed = std::move(taken.postponed);
  result.changed_paths = std::move(taken.changed_paths);
  result.kept.append(taken.kept);
  if (!taken.pulled && !result.postponed && taken.failure) {
    // The remote's commits are not in HEAD: a push would be refused as
    // behind, and its answer would send the user to sync again for ever.
    result.refusal = cause_on_this_computer(*taken.failure)
                         .value_or(fmt::format(
                             fmt::runtime(window_text("The remote's changes could not be taken in "
                                                      "here: {}")),
                             *taken.failure));
  }
  return result;
}

}  // namespace

std::optional<std::string> remote_refusal_locked(const fs::path& repo) {
  return with_network_lock(repo, [&]() -> std::optional<std::string> {
    // Nothing is fetched while the user's git has a state of its own.
    if (auto refused = user_state_refusal(repo)) return refused;
    SyncRunScope one_sync;
    auto branch = configured_branch(repo);
    if (!branch || !has_remote(repo)) return std::nullopt;
    const FetchResult fetch = fetch_remote_branch(repo, *branch);
    if (fetch.status == FetchStatus::no_branch) {
      std::optional<Admission> refused = refusal_for_new_branch(repo);
      return refused ? std::optional(refused->refusal) : std::nullopt;
    }
    if (fetch.status != FetchStatus::fetched) return std::nullopt;
    auto admission = admit_fetched_branch(repo, *branch, fetch.previous);
    if (!admission || admission->kind != AdmissionKind::refused) return std::nullopt;
    return admission->refusal;
  });
}


PushOutcome push_with_retries(const fs::path& repo) {
  return push_with_retries(repo, [](milliseconds delay) { std::this_thread::sleep_for(delay); });
}

PushOutcome push_with_retries(const fs::path& repo, const SleepFunction& sleep) {
  PushOutcome outcome;
  for (size_t attempt = 0; attempt <= kPushBackoff.size(); ++attempt) {
    if (attempt > 0) sleep(kPushBackoff[attempt - 1]);
    // Read afresh: the branch may change between attempts.
    outcome = push_attempt(repo, configured_branch(repo));
    if (outcome.pushed || !is_transient(*outcome.error)) break;
  }
  return outcome;
}

PushOutcome push_branch(const fs::path& repo, const std::string& branch) {
  // What the sync would not commit is not pushed either.
  if (auto held = unpushable_commit(repo, branch)) return PushOutcome{false, std::move(held)};
  return push_attempt(repo, checked_branch_name(branch));
}


PullReport pre_sync_pull(const fs::path& repo) {
  PullReport report;
  if (!path_exists(repo)) return report;
  if (has_remote(repo)) {
    PullResult pull = pull_with_report_locked(repo);
    report.recovered = pull.repaired;
    report.pulled = pull.pulled;
    if (!pull.pulled) report.pull_message = kPullDidNotComplete;
    report.kept = std::move(pull.kept);
    report.refusal = std::move(pull.refusal);
  }
  return report;
}

}  // namespace penlore
