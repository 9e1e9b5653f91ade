#include "sync/working_tree/working_tree_move.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_runner.h"
#include "sync/progress.h"
#include "sync/working_tree/entry_writes.h"
#include "sync/working_tree/index_and_branch.h"
#include "sync/working_tree/move_plan.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/working_tree/waiting_write_back.h"
#include "sync/working_tree/waiting_writes.h"
#include "sync/working_tree/working_versions.h"
#include "utils/process_identity.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Moves this process is making now, on any thread.
std::atomic<int> g_moves_running{0};

bool is_this_process(const ProcessIdentity& writer) {
  return writer.pid == static_cast<long>(::getpid());
}

std::optional<std::string> branch_commit(const fs::path& repo, const std::string& branch) {
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;
  return resolve_commit(opened->get(), branch);
}

// Puts back every file that the move already changed to `to`'s version,
// and the index to `from`. Each file is replaced whole, so that an undoing
// cut off in turn leaves every file at one of the two versions. Nothing is
// written through a link: what lies below a link the move wrote is looked
// at once the undoing has taken that link away.
void undo_move(const fs::path& repo, const MoveRecord& record) {
  auto opened = git2_open(repo.string());
  if (!opened) return;
  git_repository* objects = opened->get();
  auto from_tree = commit_tree_id(objects, record.from);
  auto to_tree = commit_tree_id(objects, record.to);
  if (!from_tree || !to_tree) return;
  auto changed = changed_entries(objects, *from_tree, *to_tree);
  if (!changed) return;
  std::vector<EntryChange> looked_at = std::move(*changed);
  for (int round = 0; round < 2 && !looked_at.empty(); ++round) {
    PathKinds kinds(repo);
    std::vector<EntryChange> below_links;
    std::vector<std::pair<std::string, std::optional<TreeEntry>>> restores;
    WorkingVersions versions(objects, repo, *to_tree);
    std::vector<std::string> paths;
    for (const EntryChange& change : looked_at) {
      if (!kinds.above(change.path)) paths.push_back(change.path);
    }
    versions.look_at(paths);
    for (EntryChange& change : looked_at) {
      if (kinds.above(change.path)) {
        below_links.push_back(std::move(change));
        continue;
      }
      for (std::optional<TreeEntry>* entry : {&change.from, &change.to}) {
        if (*entry && (*entry)->mode == kSubmoduleMode) entry->reset();
      }
      const std::optional<TreeEntry> now = versions.at(change.path);
      // Still as before, or changed since by someone else: left alone.
      if (same_entry(now, change.from) || !same_entry(now, change.to)) continue;
      restores.emplace_back(std::move(change.path), std::move(change.from));
    }
    // Removals first: a file may come back where the move made a folder.
    for (const auto& [path, before] : restores) {
      if (!before) (void)remove_entry(repo, path);
    }
    auto put_back = [](const std::string& path) {
      print_sync_line("Put back " + path + " as it was before the interrupted sync");
    };
    PendingFlush pending;
    EntryWriter writer(objects, repo, *from_tree, pending);
    for (const auto& [path, before] : restores) {
      if (!before) continue;
      const size_t left = writer.left_for_git();
      if (writer.write(path, *before) && writer.left_for_git() == left) put_back(path);
    }
    (void)writer.write_filtered(put_back);
    (void)pending.flush();
    looked_at = std::move(below_links);
  }
  run_git_ignore(repo, {"reset", "-q"});
}

// Undoes or completes the move of `record`; what it kept when complete.
// `cut_off`: left by a process that was killed (else this one's own move
// that git refused or stopped).
MergeResolution settle(const fs::path& repo, const MoveRecord& record, bool cut_off) {
  MergeResolution announced;
  const std::optional<std::string> at = record.branch.empty()
                                            ? std::nullopt
                                            : branch_commit(repo, record.branch);
  if (at && *at == record.to) {
    if (cut_off) print_sync_line("A sync that was cut off had moved to its result; naming what it kept");
    add_waiting_writes(repo, record.waiting);
    announced = record.kept;
  } else if (at && *at == record.from) {
    if (cut_off) print_sync_line("Undoing the file changes of a sync that was cut off");
    undo_move(repo, record);
  }
  remove_move_record(repo);
  return announced;
}

// Writes the planned files of tree `tree`: removals first (a folder may
// take a removed file's place), then every new version, made durable
// together; `written` gets what was put where.
Status write_plan(git_repository* objects, const fs::path& repo, const MovePlan& plan,
                  const std::string& tree,
                  std::vector<std::pair<std::string, struct stat>>& written) {
  const uint64_t total = plan.removals.size() + plan.writes.size();
  uint64_t done = 0;
  auto one_more = [&](const std::string&) {
    report_sync_progress({SyncStage::writing, ++done, total});
  };
  for (const std::string& path : plan.removals) {
    if (auto removed = remove_entry(repo, path); !removed) return removed;
    one_more(path);
  }
  PendingFlush pending;
  EntryWriter writer(objects, repo, tree, pending);
  for (const auto& [path, entry] : plan.writes) {
    const size_t left = writer.left_for_git();
    if (auto written = writer.write(path, entry); !written) return written;
    if (writer.left_for_git() == left) one_more(path);
  }
  if (auto put = writer.write_filtered(one_more); !put) return put;
  written = writer.written();
  return pending.flush();
}

}  // namespace

TreeMove move_working_tree(const fs::path& repo, const std::string& from, const std::string& to,
                           const MergeResolution& kept) {
  TreeMove result;
  auto opened = git2_open(repo.string());
  if (!opened) {
    result.refused = opened.error();
    return result;
  }
  git_repository* objects = opened->get();
  const std::optional<std::string> branch = head_reference(objects);
  if (!branch) {
    result.refused = "HEAD names no branch";
    return result;
  }
  auto plan = plan_move(repo, objects, from, to);
  if (!plan || plan->refused) {
    result.refused = plan ? *plan->refused : plan.error();
    if (plan) result.in_the_way = plan->in_the_way;
    return result;
  }
  PathKinds kinds(repo, nullptr, objects);
  for (const WaitingWrite& write : plan->waiting) {
    const auto held = kinds.holding(write.path);
    print_sync_line("The change of " + write.path + " waits: " +
                    (held ? held->first + " is " + std::string(path_kind_row(held->second).name)
                          : write.path + " stands here"));
  }
  MoveRecord record{this_process(), *branch, from, to, kept, plan->waiting};
  if (auto written = write_move_record(repo, record); !written) {
    result.refused = "could not write down the sync's move: " + written.error();
    return result;
  }
  ++g_moves_running;
  auto to_tree = commit_tree_id(objects, to);
  std::vector<std::pair<std::string, struct stat>> put;
  Status written =
      to_tree ? write_plan(objects, repo, *plan, *to_tree, put) : Status(to_tree.err());
  // The index and the branch follow the files.
  if (written) written = move_index_and_branch(objects, *branch, from, to, *to_tree, put);
  --g_moves_running;
  const std::optional<std::string> now = branch_commit(repo, *branch);
  result.moved = now == to;
  if (result.moved) {
    result.changed = std::move(plan->removals);
    for (auto& [path, entry] : plan->writes) result.changed.push_back(std::move(path));
    add_waiting_writes(repo, record.waiting);
    // Kept until this process has told what the sync kept: killed before
    // that, the next sync of any process tells it.
    record.moved = true;
    if (!record.kept.empty()) {
      (void)write_move_record(repo, record);
    } else {
      remove_move_record(repo);
    }
    return result;
  }
  // Stopped half-way (a file that could not be written, an index that
  // another git holds): the record says how to get back.
  result.refused = written ? "the branch moved meanwhile" : written.error();
  (void)settle(repo, record, /*cut_off=*/false);
  return result;
}

MergeResolution finish_interrupted_move(const fs::path& repo) {
  struct stat info;
  if (::lstat(move_record_path(repo).c_str(), &info) != 0) return write_waiting_changes(repo);
  std::optional<MoveRecord> record = read_move_record(repo);
  if (!record) return {};
  if (is_this_process(record->writer)) {
    // A move of this process on another thread is still under way; a
    // finished one was told by its sync.
    if (g_moves_running.load() > 0) return {};
    if (record->moved) {
      remove_move_record(repo);
      return write_waiting_changes(repo);
    }
  } else if (is_running(record->writer)) {
    return {};
  }
  MergeResolution kept;
  if (record->moved) {
    print_sync_line("A sync that ended before it could tell had kept versions; naming them");
    remove_move_record(repo);
    kept = record->kept;
  } else {
    kept = settle(repo, *record, /*cut_off=*/true);
  }
  kept.append(write_waiting_changes(repo));
  return kept;
}

void set_working_tree_move_hook(void (*hook)()) { set_entry_write_hook(hook); }

void forget_told_move(const fs::path& repo) {
  std::optional<MoveRecord> record = read_move_record(repo);
  if (record && record->moved && is_this_process(record->writer)) remove_move_record(repo);
  forget_told_write_backs(repo);
}

}  // namespace penlore
