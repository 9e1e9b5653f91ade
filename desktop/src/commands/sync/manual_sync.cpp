#include "commands/sync/manual_sync.h"

#include <fmt/format.h>

#include "commands/ai/config_mirror.h"
#include "commands/command_rows.h"
#include "commands/files/index_after_write.h"
#include "commands/notes/note_changes.h"
#include "lib/data_dir.h"
#include "lib/events.h"
#include "lib/sync_conflict_notices.h"
#include "storage/files/files.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/kept_announcer.h"
#include "sync/logs.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

void mirror_assistant_configs(const fs::path& root) {
  mirror_claude_config(root);
  mirror_cursor_config(root);
}

// The index after a sync's commit: from the walk its comparison of every
// file took, the paths written since (today's dates, what the sync's own
// pull moved) looked at again.
void refresh_index_after(const fs::path& root, const SyncOutcome& outcome) {
  std::vector<std::string> again = outcome.look.changed;
  again.insert(again.end(), outcome.pulled_paths.begin(), outcome.pulled_paths.end());
  refresh_search_index(root, outcome.look.walk.get(), again);
}

// `answer` naming the files the commit left out, after its own text: a
// sync that went through still did (the window keeps its answer in view
// while it names a file), a failure still failed. Unchanged when none was.
Result<std::string> with_left_out(Result<std::string> answer,
                                  const std::vector<LeftOutFile>& left_out) {
  if (left_out.empty()) return answer;
  std::string text = fmt::format(window_text("{}. {}"), answer ? *answer : answer.error(),
                                 left_out_message(left_out));
  return answer ? Result<std::string>(std::move(text)) : make_error(std::move(text));
}

}  // namespace

Result<std::string> manual_sync_answer(const ManualSyncFacts& facts) {
  auto answer = manual_sync_status(facts);
  if (!facts.outcome) return answer;
  // What the merge kept stands in the folder whatever became of the push
  // (a refusal after the pull, say).
  if (const std::string kept = conflict_summary(facts.outcome->kept); !kept.empty()) {
    std::string text = fmt::format(window_text("{}; {}"), answer ? *answer : answer.error(), kept);
    answer = answer ? Result<std::string>(std::move(text)) : make_error(std::move(text));
  }
  return with_left_out(std::move(answer), facts.outcome->left_out);
}


Result<std::string> manual_sync_status(const ManualSyncFacts& facts) {
  if (!facts.outcome) return make_error(humanize_git_error(facts.outcome.error()));
  const SyncOutcome& outcome = *facts.outcome;
  if (outcome.refusal) return make_error(*outcome.refusal);
  if (outcome.push_error)
    return make_error(
        fmt::format(window_text("Push failed: {}"), humanize_git_error(*outcome.push_error)));
  if (outcome.postponed) return make_error(postponed_sync_message(*outcome.postponed));
  if (outcome.committed && outcome.pushed) return std::string(window_text("Synced to Git"));
  // "Everything up-to-date" is no push of the user's.
  if (outcome.pushed && outcome.sent) return std::string(window_text("Pushed"));
  if (outcome.committed) return std::string(window_text("Committed"));
  if (facts.pulled) return std::string(window_text("Pulled latest"));
  // A push that went through left the remote's branch at HEAD: nothing is
  // ahead or behind.
  if (outcome.pushed || !facts.remote_set()) return std::string(window_text("No changes"));
  const AheadBehind counts = facts.ahead_behind();
  if (counts.ahead > 0 && counts.behind > 0) {
    return make_error(fmt::format(
        window_text("Sync conflict: {} ahead, {} behind \u2014 manual resolution needed"),
        counts.ahead, counts.behind));
  }
  if (counts.ahead > 0)
    return make_error(fmt::format(window_text("Push failed: {} commits unpushed"), counts.ahead));
  if (counts.behind > 0)
    return make_error(fmt::format(window_text("Pull failed: {} commits behind"), counts.behind));
  return std::string(window_text("No changes"));
}

Result<std::string> sync_to_git(const fs::path& root) {
  if (Status ready = check_initialized(root); !ready) return ready.err();

  // One sync for both pulls and the push: a remote that goes silent costs
  // one wait, not three.
  SyncRunScope one_sync;
  mirror_assistant_configs(root);
  // One pull, before the mirrors are refreshed and the commit, so that the
  // mirrors see the remote's files and the commit's walk holds them; the
  // commit and sync pulls again only what this one could not take (local
  // changes stood in its way). Without a remote there is nothing to pull.
  const bool remote_set = has_remote(root);
  PullResult pull;
  if (remote_set) pull = pull_with_report_locked(root);
  if (pull.refusal && pull.refused_by_state) {
    // The commit would only refuse again, and tell it a second time.
    refresh_search_index(root);
    return make_error(*pull.refusal);
  }
  if (pull.refusal) {
    // Nothing moved on either side; what was written here is still
    // committed, so that it is kept whatever the user does next.
    auto committed = commit_all(root, kManualSyncCommitMessage, CommitScope::every_file);
    if (!committed) {
      refresh_search_index(root);
      return make_error(humanize_git_error(committed.error()));
    }
    refresh_index_after(root, *committed);
    return make_error(*pull.refusal);
  }
  if (pull.network_error) {
    // The remote stopped answering: the changes are committed here, and no
    // second fetch or push waits for the silent server again.
    mirror_assistant_configs(root);
    auto committed = commit_all(root, kManualSyncCommitMessage, CommitScope::every_file);
    if (!committed) {
      refresh_search_index(root);
      return make_error(humanize_git_error(committed.error()));
    }
    refresh_index_after(root, *committed);
    return with_left_out(make_error(network_failure_message(*pull.network_error)),
                         committed->left_out);
  }
  // "Pulled latest" tells of something that came in, not of a remote that
  // had nothing new.
  const bool pulled = pull.changed;
  if (pulled) emit_pulled_folders();
  mirror_assistant_configs(root);

  // The user asked for it: every file is compared, so that writes the file
  // watcher cannot see are committed too. The engine pulls no second time
  // where this pull took the remote in; the index takes the commit's walk
  // of the folder, which holds what this pull wrote.
  ManualSyncFacts facts{
      commit_and_sync_locked(root, kManualSyncCommitMessage, CommitScope::every_file), pulled,
      [&] { return remote_set; }, [&] { return ahead_behind(root); }};
  if (facts.outcome) {
    refresh_index_after(root, *facts.outcome);
  } else {
    refresh_search_index(root);
  }
  if (facts.outcome) {
    // What the first pull kept comes before what the second one kept.
    MergeResolution kept = std::move(pull.kept);
    kept.append(facts.outcome->kept);
    facts.outcome->kept = std::move(kept);
    // The second pull (after the commit) may bring in what the first one
    // could not; the lists and an open document then read again.
    if (facts.outcome->pulled_changes) emit_pulled_folders();
  }
  auto answer = manual_sync_answer(facts);
  // A sync that went through and left files out is told in the sync log as
  // well, where the notice's link leads (a failure is logged by the command).
  if (answer && facts.outcome && !facts.outcome->left_out.empty()) {
    write_sync_log(kManualSyncLogOperation, true, *answer, std::nullopt);
  }
  return answer;
}

Result<std::string> sync_to_git_command(const fs::path& root) {
  auto answer = sync_to_git(root);
  if (!answer) write_sync_log(kManualSyncLogOperation, false, answer.error(), std::nullopt);
  return answer;
}

void register_manual_sync_commands(CommandTable& table) {
  // Every sync of any command or thread tells the notice what it kept.
  set_kept_listener(record_sync_conflicts);
  table.add({
      long_command("sync_to_git", sync_to_git_command, injected_data_path()),
      quick_command("get_sync_conflicts", pending_sync_conflicts),
      quick_command("dismiss_sync_conflicts", [] {
        dismiss_sync_conflicts();
        return std::string("ok");
      }),
  });
}

}  // namespace penlore
