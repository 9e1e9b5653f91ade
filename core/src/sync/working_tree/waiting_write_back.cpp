#include "sync/working_tree/waiting_write_back.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "storage/files/git_folder.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_runner.h"
#include "sync/machine_name.h"
#include "sync/merge/conflict_copy_names.h"
#include "sync/progress.h"
#include "sync/working_tree/entry_writes.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/working_tree/waiting_writes.h"
#include "sync/working_tree/working_versions.h"
#include "utils/datetime.h"
#include "utils/process_identity.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

bool is_copy(KeptKind kind) { return kind == KeptKind::local_copy || kind == KeptKind::other_copy; }

// Named once, however often a write-back cut off is taken up again.
void add_once(MergeResolution& kept, const KeptEntry& entry) {
  if (std::find(kept.entries.begin(), kept.entries.end(), entry) == kept.entries.end()) {
    kept.entries.push_back(entry);
  }
}

bool same_process(const ProcessIdentity& a, const ProcessIdentity& b) {
  return a.pid == b.pid && a.start == b.start;
}

// What earlier write-backs kept and did not tell: named now when the
// process that wrote them is gone, dropped once it has told them (a later
// sync of it), left to it while it runs; this sync's own stay.
MergeResolution take_untold(const fs::path& repo, std::vector<UntoldKept>& untold) {
  MergeResolution named;
  const ProcessIdentity self = this_process();
  std::erase_if(untold, [&](const UntoldKept& item) {
    if (same_process(item.writer, self)) return item.sync != current_sync_serial();
    if (is_running(item.writer)) return false;
    for (const KeptEntry& entry : item.kept.entries) {
      // A copy it planned and never wrote, or one removed since, is none.
      if (!is_copy(entry.kind) || entry_exists(repo / entry.path)) add_once(named, entry);
    }
    return true;
  });
  if (!named.empty()) {
    print_sync_line(
        "A sync that ended before it could tell had written back kept versions; naming them");
  }
  return named;
}

// Writes down `kept` as this sync's, for the next one to name should this
// process end before it tells.
void note_untold(std::vector<UntoldKept>& untold, const MergeResolution& kept) {
  if (kept.empty()) return;
  const ProcessIdentity self = this_process();
  const uint64_t sync = current_sync_serial();
  auto mine = std::find_if(untold.begin(), untold.end(), [&](const UntoldKept& item) {
    return same_process(item.writer, self) && item.sync == sync;
  });
  if (mine == untold.end()) mine = untold.insert(untold.end(), UntoldKept{self, sync, {}});
  for (const KeptEntry& entry : kept.entries) add_once(mine->kept, entry);
}

// The record as written: a change known by its mark alone stays known by
// it until a write-back begins for it.
WaitingRecord record_to_write(const WaitingRecord& record) {
  WaitingRecord written{{}, record.untold};
  for (const WaitingWrite& write : record.waiting) {
    if (!write.had_unknown || write.keeps) written.waiting.push_back(write);
  }
  return written;
}

// One change whose folder is back, and what writing it back does.
struct WriteBack {
  size_t write = 0;  // in the record's list
  std::optional<TreeEntry> here;
  bool edited = false;  // here meanwhile: neither a version the history holds nor a copy's
  bool copy = false;    // a copy of it first
  bool remove = false;
  bool write_due = false;
};

// Writes the conflict copy `write.keeps` of the working tree's version.
Status write_copy(const fs::path& repo, const WaitingWrite& write, PendingFlush& pending) {
  const std::string& copy = write.keeps->path;
  auto bytes = read_file_bytes(repo / write.path);
  if (!bytes) return bytes.err();
  if (is_markdown_name(write.path) && is_valid_utf8(*bytes)) {
    *bytes = mark_conflict_copy(*bytes, write.path, short_host_name(),
                                local_time_text(now(), "%Y-%m-%d %H:%M"));
  }
  before_each_write();
  if (auto written = pending.replace_entry(repo / copy, *bytes, 0666 & ~current_umask());
      !written) {
    return written;
  }
  print_sync_line("Kept the local version of " + write.path + " as " + copy);
  return ok_status();
}

// The changes that wait: the record's, and those git's marks alone tell.
WaitingRecord waiting_changes(const fs::path& repo) {
  WaitingRecord record = read_waiting_record(repo);
  for (WaitingWrite& marked : marked_index_entries(repo)) {
    const bool recorded = std::any_of(record.waiting.begin(), record.waiting.end(),
                                      [&](const WaitingWrite& w) { return w.path == marked.path; });
    if (!recorded) record.waiting.push_back(std::move(marked));
  }
  return record;
}

// What writing back does to each change of `record` whose folder is back:
// a file as it was when its change was due, as any version of it the
// history holds, or as the copy a write-back cut off already made of it,
// gets the change; one edited here otherwise keeps its edit beside it as a
// conflict copy; one gone here comes back with the change, named when the
// record knows it was there. What each keeps is set in `record`.
std::vector<WriteBack> plan_write_back(const fs::path& repo, git_repository* objects,
                                       WaitingRecord& record) {
  PathKinds kinds(repo, nullptr, objects);
  const std::optional<std::string> head = resolve_commit(objects, "HEAD");
  std::string head_tree;
  if (head) {
    if (auto tree = commit_tree_id(objects, *head)) head_tree = std::move(*tree);
  }
  WorkingVersions versions(objects, repo, head_tree.empty() ? kEmptyTreeId : head_tree);
  std::vector<WriteBack> back;
  // Versions here that only the history tells from an edit.
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<size_t> asked_for;
  for (size_t i = 0; i < record.waiting.size(); ++i) {
    WaitingWrite& write = record.waiting[i];
    if (kinds.holding(write.path)) continue;
    WriteBack step{i, versions.at(write.path)};
    // A copy planned by a write-back cut off before it wrote it is planned
    // anew.
    if (write.keeps && is_copy(write.keeps->kind) && !entry_exists(repo / write.keeps->path)) {
      write.keeps.reset();
      write.copied.reset();
    }
    const bool known = (!write.had_unknown && same_content(step.here, write.had)) ||
                       (write.copied && same_content(step.here, write.copied));
    if (step.here && !known && !same_content(step.here, write.due)) {
      asked.emplace_back(write.path, step.here->id);
      asked_for.push_back(back.size());
    }
    back.push_back(std::move(step));
  }
  const std::vector<bool> in_history =
      head && !asked.empty() ? versions_in_history(objects, *head, asked) : std::vector<bool>();
  for (size_t i = 0; i < asked_for.size(); ++i) {
    back[asked_for[i]].edited = i >= in_history.size() || !in_history[i];
  }

  ConflictCopyNames copy_names(repo, objects, head_tree, now());
  for (WriteBack& step : back) {
    WaitingWrite& write = record.waiting[step.write];
    if (same_entry(step.here, write.due)) continue;
    if (!write.due) {
      // Deleted on the other side: removed unless edited here.
      step.remove = !step.edited;
      if (step.edited && !write.keeps) {
        write.keeps = KeptEntry{KeptKind::kept_edited_here, write.path, {}};
      }
      continue;
    }
    step.write_due = true;
    if (step.edited && step.here->mode != kLinkMode) {
      write.keeps = KeptEntry{KeptKind::local_copy,
                              copy_names.free_name(write.path, short_host_name()), write.path};
      write.copied = step.here;
      step.copy = true;
    } else if (!step.here && write.had && !write.had_unknown && !write.keeps) {
      write.keeps = KeptEntry{KeptKind::kept_deleted_here, write.path, {}};
    }
  }
  return back;
}

}  // namespace

MergeResolution write_waiting_changes(const fs::path& repo) {
  auto locked = lock_waiting_record();
  WaitingRecord record = waiting_changes(repo);
  if (record.empty()) return {};
  auto opened = git2_open(repo.string());
  if (!opened) return {};
  git_repository* objects = opened->get();
  const size_t untold_before = record.untold.size();
  MergeResolution told = take_untold(repo, record.untold);
  const std::vector<WriteBack> back = plan_write_back(repo, objects, record);
  if (back.empty()) {
    if (record.untold.size() != untold_before) {
      WaitingRecord kept_record = record_to_write(record);
      note_untold(kept_record.untold, told);
      (void)write_waiting_record(repo, kept_record);
    }
    if (!record.waiting.empty()) (void)mark_waiting_entries(objects, record.waiting, {});
    return told;
  }
  MergeResolution named = told;
  for (const WriteBack& step : back) {
    if (const auto& keeps = record.waiting[step.write].keeps) add_once(named, *keeps);
  }
  if (!named.empty()) {
    WaitingRecord plan = record_to_write(record);
    note_untold(plan.untold, named);
    before_each_write();
    if (auto written = write_waiting_record(repo, plan); !written) {
      print_sync_line("The changes that waited for linked folders were not written back: " +
                      written.error());
      return {};
    }
  }

  const std::optional<std::string> head = resolve_commit(objects, "HEAD");
  auto head_tree = head ? commit_tree_id(objects, *head) : Result<std::string>(kEmptyTreeId);
  PendingFlush pending;
  EntryWriter writer(objects, repo, head_tree.value_or(kEmptyTreeId), pending);
  std::vector<std::string> done;
  // The changes still to write: those below a link, and those that failed.
  std::vector<bool> stays(record.waiting.size(), true);
  for (const WriteBack& step : back) {
    const WaitingWrite& write = record.waiting[step.write];
    Status status = step.copy ? write_copy(repo, write, pending) : ok_status();
    if (status && step.remove) status = remove_entry(repo, write.path);
    if (status && step.write_due) {
      status = writer.write(write.path, *write.due);
      if (status) status = writer.write_filtered();
      if (status) {
        print_sync_line("Wrote the change of " + write.path + " that waited");
      }
    }
    if (!status) {
      print_sync_line("The change of " + write.path +
                      " that waited could not be written: " + status.error());
      continue;
    }
    stays[step.write] = false;
    done.push_back(write.path);
  }
  (void)pending.flush();

  WaitingRecord after{{}, record.untold};
  for (size_t i = 0; i < record.waiting.size(); ++i) {
    const WaitingWrite& write = record.waiting[i];
    if (stays[i]) after.waiting.push_back(write);
    // A copy written is named even when the change after it failed.
    if (write.keeps &&
        (is_copy(write.keeps->kind) ? entry_exists(repo / write.keeps->path) : !stays[i])) {
      add_once(told, *write.keeps);
    }
  }
  before_each_write();
  if (auto marked = mark_waiting_entries(objects, after.waiting, done); !marked) {
    print_sync_line("The changes written back could not be unmarked in git's index: " +
                    marked.error());
  }
  after = record_to_write(after);
  note_untold(after.untold, told);
  before_each_write();
  if (auto written = write_waiting_record(repo, after); !written) {
    print_sync_line("The changes written back could not be struck from their record: " +
                    written.error());
  }
  return told;
}

void forget_told_write_backs(const fs::path& repo) {
  if (!entry_exists(git_dir_of(repo) / kWaitingWritesFile)) return;
  auto locked = lock_waiting_record();
  WaitingRecord waiting = read_waiting_record(repo);
  const ProcessIdentity self = this_process();
  if (std::erase_if(waiting.untold,
                    [&](const UntoldKept& item) { return same_process(item.writer, self); }) > 0) {
    (void)write_waiting_record(repo, waiting);
  }
}

}  // namespace penlore
