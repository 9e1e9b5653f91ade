#include "sync/working_tree/working_tree_move.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "storage/files/data_layout.h"
#include "sync/working_tree/checkout_filters.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_runner.h"
#include "sync/machine_name.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/progress.h"
#include "sync/working_tree/waiting_writes.h"
#include "utils/datetime.h"
#include "utils/folder_walk.h"
#include "utils/json_fwd.h"
#include "utils/path_text.h"
#include "utils/process_identity.h"
#include "utils/text_file.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Moves this process is making now, on any thread.
std::atomic<int> g_moves_running{0};

std::atomic<void (*)()> g_move_write_hook{nullptr};

struct MoveRecord {
  ProcessIdentity writer;
  std::string branch;  // the reference HEAD names
  std::string from;
  std::string to;
  MergeResolution kept;
  // The changes that wait below linked folders once the move is complete.
  std::vector<WaitingWrite> waiting;
  // The move is complete; what it kept is told by the sync that made it,
  // unless its process ended first.
  bool moved = false;
};

fs::path record_path(const fs::path& repo) { return repo / ".git" / kMoveRecordFile; }

Status write_record(const fs::path& repo, const MoveRecord& record) {
  Json json = {{"pid", record.writer.pid},
               {"start", record.writer.start},
               {"branch", path_json(record.branch)},
               {"from", record.from},
               {"to", record.to},
               {"kept", kept_json(record.kept)},
               {"waiting", waiting_json(record.waiting)},
               {"moved", record.moved}};
  auto text = record_json_text(json);
  if (!text) return text.err();
  return write_file_atomically(record_path(repo), *text);
}

std::optional<MoveRecord> read_record(const fs::path& repo) {
  struct stat info;
  if (::lstat(record_path(repo).c_str(), &info) != 0) return std::nullopt;
  auto text = read_file_bytes(record_path(repo));
  if (!text) return std::nullopt;
  MoveRecord record;
  try {
    const Json json = Json::parse(*text);
    record.writer = {json.at("pid").get<long>(), json.at("start").get<uint64_t>()};
    record.moved = json.at("moved").get<bool>();
    record.branch = path_in_record(json.at("branch"));
    record.from = json.at("from").get<std::string>();
    record.to = json.at("to").get<std::string>();
    if (json.contains("waiting")) record.waiting = waiting_of_json(json.at("waiting"));
    record.kept = kept_of_json(json.at("kept"));
  } catch (const std::exception& e) {
    // A record cut short can only be one whose move never began: it is
    // written whole before git runs.
    print_sync_line(fmt::format("The record of a sync's move ({}) could not be read: {}",
                                record_path(repo).string(), e.what()));
    return MoveRecord{};
  }
  return record;
}

void remove_record(const fs::path& repo) {
  std::error_code ec;
  fs::remove(record_path(repo), ec);
}

bool is_this_process(const ProcessIdentity& writer) {
  return writer.pid == static_cast<long>(::getpid());
}

bool entry_exists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> branch_commit(const fs::path& repo, const std::string& branch) {
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;
  return resolve_commit(opened->get(), branch);
}

// What stands at `path` in the working tree, as the entry git would make of
// it; nothing for no file (or a folder).
std::optional<TreeEntry> working_entry(git_repository* objects, const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  git_oid oid;
  if (S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const std::string target = fs::read_symlink(path, ec).string();
    if (ec || git_odb_hash(&oid, target.data(), target.size(), GIT_OBJECT_BLOB) < 0) {
      return TreeEntry{"?", ""};
    }
    return TreeEntry{std::string(kLinkMode), git_oid_tostr_s(&oid)};
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  if (git_repository_hashfile(&oid, objects, path.c_str(), GIT_OBJECT_BLOB, nullptr) < 0) {
    return TreeEntry{"?", ""};
  }
  return TreeEntry{(info.st_mode & S_IXUSR) ? "100755" : "100644", git_oid_tostr_s(&oid)};
}

bool same_content(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry) {
  if (!working || !entry) return !working && !entry;
  if (working->id != entry->id) return false;
  return (working->mode == kLinkMode) == (entry->mode == kLinkMode);
}

void remove_empty_folders(const fs::path& repo, fs::path folder) {
  std::error_code ec;
  while (folder != repo && folder.native().size() > repo.native().size() &&
         fs::is_empty(folder, ec) && !ec) {
    fs::remove(folder, ec);
    folder = folder.parent_path();
  }
}

// A folder that holds no file at any depth (the layout's empty folders): a
// file the move writes may take its place, as git's own checkout would.
bool holds_no_files(const fs::path& folder) {
  return walk_folder(folder.string(), [](const FolderEntry& entry) {
    return entry.kind == EntryKind::folder ? WalkStep::go_on : WalkStep::stop;
  });
}

void before_each_write() {
  if (auto* hook = g_move_write_hook.load()) hook();
}


// Writes `entry` (a file or a link) at `path`, replacing whatever stands
// there in one rename: a process killed meanwhile leaves the old entry or
// the new one, never a cut file. git's filters for the path apply, as its
// own checkout would apply them; `filters` serves every write of the batch.
Status write_entry(git_repository* objects, const fs::path& repo, const std::string& rel,
                   const TreeEntry& entry, PendingFlush& pending, CheckoutFilters& filters) {
  git_oid oid;
  if (git_oid_fromstr(&oid, entry.id.c_str()) < 0) return git2_error(GIT_ERROR);
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, objects, &oid); rc < 0) return git2_error(rc);
  GitBlobPtr blob(raw);
  const fs::path path = repo / rel;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return make_error(ec.message());
  before_each_write();
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && holds_no_files(path)) {
    fs::remove_all(path, ec);
    if (ec) return make_error(ec.message());
  }
  const bool may_filter = filters.may_change(rel);
  if (entry.mode == kLinkMode) {
    const std::string target(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                             git_blob_rawsize(blob.get()));
    return pending.replace_with_link(path, target);
  }
  const mode_t mode = (entry.mode == "100755" ? 0777 : 0666) & ~current_umask();
  // The library leaves a binary blob's buffer empty instead of unfiltered;
  // a blob no filter can change is its own file.
  if (!may_filter || git_blob_is_binary(blob.get())) {
    const std::string_view raw_content(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                       git_blob_rawsize(blob.get()));
    return pending.replace_entry(path, raw_content, mode);
  }
  git_buf filtered = GIT_BUF_INIT;
  git_blob_filter_options options = GIT_BLOB_FILTER_OPTIONS_INIT;
  if (int rc = git_blob_filter(&filtered, blob.get(), rel.c_str(), &options); rc < 0) {
    return git2_error(rc);
  }
  const std::string_view content(filtered.ptr ? filtered.ptr : "", filtered.size);
  Status written = pending.replace_entry(path, content, mode);
  git_buf_dispose(&filtered);
  return written;
}

// Removes the entry at `rel` (a file or a link) and the folders it leaves
// empty.
Status remove_entry(const fs::path& repo, const std::string& rel) {
  before_each_write();
  if (::unlink((repo / rel).c_str()) != 0 && errno != ENOENT) return make_error(os_error_text(errno));
  remove_empty_folders(repo, (repo / rel).parent_path());
  return ok_status();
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
    for (EntryChange& change : looked_at) {
      if (kinds.above(change.path)) {
        below_links.push_back(std::move(change));
        continue;
      }
      for (std::optional<TreeEntry>* entry : {&change.from, &change.to}) {
        if (*entry && (*entry)->mode == kSubmoduleMode) entry->reset();
      }
      const std::optional<TreeEntry> now = working_entry(objects, repo / change.path);
      // Still as before, or changed since by someone else: left alone.
      if (same_content(now, change.from) || !same_content(now, change.to)) continue;
      restores.emplace_back(std::move(change.path), std::move(change.from));
    }
    // Removals first: a file may come back where the move made a folder.
    for (const auto& [path, before] : restores) {
      if (!before) (void)remove_entry(repo, path);
    }
    PendingFlush pending;
    CheckoutFilters filters(objects);
    for (const auto& [path, before] : restores) {
      if (!before) continue;
      if (write_entry(objects, repo, path, *before, pending, filters)) {
        print_sync_line("Put back " + path + " as it was before the interrupted sync");
      }
    }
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
  remove_record(repo);
  return announced;
}

// What the move writes, and why it may not.
struct MovePlan {
  std::vector<std::string> removals;
  std::vector<std::pair<std::string, TreeEntry>> writes;
  std::vector<WaitingWrite> waiting;
  std::optional<std::string> refused;
  // The path whose local change refused it.
  std::string in_the_way;
};

// What a folder holds where the move puts a file or a link.
struct FolderContent {
  // Only files the move removes, or none: the folder gives way.
  bool gives_way = true;
  // A file a commit would take that the move does not remove (saved since
  // the commit): in the way until it is committed.
  std::optional<std::string> saved;
};

FolderContent folder_content(const fs::path& repo, const std::string& folder,
                             const std::unordered_set<std::string>& removed, PathKinds& kinds) {
  FolderContent content;
  const std::string base = repo.string() + "/";
  walk_folder(base + folder, [&](const FolderEntry& entry) {
    const std::string rel = entry.path.substr(base.size());
    if (entry.kind == EntryKind::folder) {
      std::optional<PathKind> kind = kinds.at(rel);
      if (!kind || path_kind_row(*kind).commit == CommitRule::staged) return WalkStep::go_on;
      // Another repository, a folder git ignores: nothing of it is committed.
      content.gives_way = false;
      return WalkStep::skip_folder;
    }
    if (removed.contains(rel)) return WalkStep::go_on;
    content.gives_way = false;
    std::optional<PathKind> kind = kinds.at(rel);
    if (kind && path_kind_row(*kind).commit == CommitRule::staged) {
      content.saved = rel;
      return WalkStep::stop;
    }
    return WalkStep::go_on;
  });
  return content;
}

// Plans the move from `from` to `to` as `git reset --keep` would make it:
// only the paths that differ between the two change, and none of them may
// hold a change of its own here (edited, deleted, or new and not committed,
// in the working tree or staged), nor a file of its own where a folder must
// go; a folder whose files all leave gives way to a file or link. Where
// what stands here is of a kind no pull writes (path_kinds.h: a link to a
// folder, a repository of its own, what no commit takes), the change waits.
// One walk of the two trees; each path is looked at on its own.
Result<MovePlan> plan_move(const fs::path& repo, git_repository* objects, const std::string& from,
                           const std::string& to) {
  auto from_tree = commit_tree_id(objects, from);
  if (!from_tree) return from_tree.err();
  auto to_tree = commit_tree_id(objects, to);
  if (!to_tree) return to_tree.err();
  auto changed = changed_entries(objects, *from_tree, *to_tree);
  if (!changed) return changed.err();
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, objects); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);

  MovePlan plan;
  PathKinds kinds(repo, nullptr, objects);
  std::unordered_set<std::string> removed;
  for (EntryChange& change : *changed) {
    // A submodule's folder is not the move's to write.
    for (std::optional<TreeEntry>* entry : {&change.from, &change.to}) {
      if (*entry && (*entry)->mode == kSubmoduleMode) entry->reset();
    }
    if (change.from && !change.to) removed.insert(change.path);
  }
  auto waits = [](std::optional<PathKind> kind) {
    return kind && path_kind_row(*kind).move == MoveRule::waits;
  };
  for (EntryChange& change : *changed) {
    const std::string& path = change.path;
    const std::optional<TreeEntry>& before = change.from;
    const std::optional<TreeEntry>& after = change.to;
    if (!before && !after) continue;
    auto wait = [&] {
      WaitingWrite& write = plan.waiting.emplace_back();
      write.path = path;
      write.had = before;
      write.due = after;
    };
    auto refuse = [&](std::string why, const std::string& at) {
      plan.refused = std::move(why);
      plan.in_the_way = at;
    };
    // Nothing is written through a link or into another repository, unless
    // the move takes that link away.
    if (auto folder = kinds.above(path); folder &&
                                         path_kind_row(folder->second).move != MoveRule::written &&
                                         !removed.contains(folder->first)) {
      wait();
      continue;
    }
    struct stat info;
    const bool standing = ::lstat((repo / path).c_str(), &info) == 0;
    const bool folder_here = standing && S_ISDIR(info.st_mode);
    if (standing && !folder_here && waits(kinds.of(path, info))) {
      wait();
      continue;
    }
    const std::optional<TreeEntry> now = working_entry(objects, repo / path);
    const git_index_entry* staged = git_index_get_bypath(index.get(), path.c_str(), 0);
    const bool staged_as_before =
        staged ? before && before->id == git_oid_tostr_s(&staged->id) : !before;
    // Already as the result has it: the index follows below.
    if (same_content(now, after)) continue;
    if (!same_content(now, before) || !staged_as_before) {
      // Ignored here: no commit takes it, and git would write over it.
      if (standing && !folder_here && kinds.ignored(path)) {
        wait();
        continue;
      }
      refuse(before && !now ? path + " is deleted here and not committed yet"
             : !before      ? path + " is here and not committed yet"
                            : path + " changed here since the last commit",
             path);
      return plan;
    }
    if (!after) {
      plan.removals.push_back(path);
      continue;
    }
    if (folder_here) {
      if (waits(kinds.at(path))) {
        wait();
        continue;
      }
      const FolderContent content = folder_content(repo, path, removed, kinds);
      if (content.saved) {
        refuse(*content.saved + " is here and not committed yet", *content.saved);
        return plan;
      }
      if (!content.gives_way) {
        wait();
        continue;
      }
    }
    // A file of its own where the new entry needs a folder.
    bool held = false;
    for (size_t slash = path.find('/'); slash != std::string::npos && !held;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (::lstat((repo / folder).c_str(), &info) != 0 || S_ISDIR(info.st_mode) ||
          removed.contains(folder)) {
        continue;
      }
      if (!waits(kinds.at(folder))) {
        refuse(folder + " is here and not committed yet", folder);
        return plan;
      }
      held = true;
    }
    if (held) {
      wait();
      continue;
    }
    plan.writes.emplace_back(path, *after);
  }
  return plan;
}

// Writes the planned files: removals first (a folder may take a removed
// file's place), then every new version, made durable together.
Status write_plan(git_repository* objects, const fs::path& repo, const MovePlan& plan) {
  const uint64_t total = plan.removals.size() + plan.writes.size();
  uint64_t done = 0;
  for (const std::string& path : plan.removals) {
    if (auto removed = remove_entry(repo, path); !removed) return removed;
    report_sync_progress({SyncStage::writing, ++done, total});
  }
  PendingFlush pending;
  CheckoutFilters filters(objects);
  for (const auto& [path, entry] : plan.writes) {
    if (auto written = write_entry(objects, repo, path, entry, pending, filters); !written) {
      return written;
    }
    report_sync_progress({SyncStage::writing, ++done, total});
  }
  return pending.flush();
}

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
  std::vector<WriteBack> back;
  // Versions here that only the history tells from an edit.
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<size_t> asked_for;
  for (size_t i = 0; i < record.waiting.size(); ++i) {
    WaitingWrite& write = record.waiting[i];
    if (kinds.holding(write.path)) continue;
    WriteBack step{i, working_entry(objects, repo / write.path)};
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
  const std::optional<std::string> head = resolve_commit(objects, "HEAD");
  const std::vector<bool> in_history =
      head && !asked.empty() ? versions_in_history(objects, *head, asked) : std::vector<bool>();
  for (size_t i = 0; i < asked_for.size(); ++i) {
    back[asked_for[i]].edited = i >= in_history.size() || !in_history[i];
  }

  const std::string stamp = local_time_text(now(), "%Y%m%dT%H%M%S");
  for (WriteBack& step : back) {
    WaitingWrite& write = record.waiting[step.write];
    if (same_content(step.here, write.due)) continue;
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
                              conflict_copy_path(write.path, stamp, short_host_name()), write.path};
      write.copied = step.here;
      step.copy = true;
    } else if (!step.here && write.had && !write.had_unknown && !write.keeps) {
      write.keeps = KeptEntry{KeptKind::kept_deleted_here, write.path, {}};
    }
  }
  return back;
}

// The changes that waited below linked folders (waiting_writes.h), written
// where the folder is back (`plan_write_back`). What it keeps is written
// down before the first file and stays so until told: a write-back cut off
// is finished by the next one, which names the copies already written and
// never makes one twice. What was kept is named.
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

  PendingFlush pending;
  CheckoutFilters filters(objects);
  std::vector<std::string> done;
  // The changes still to write: those below a link, and those that failed.
  std::vector<bool> stays(record.waiting.size(), true);
  for (const WriteBack& step : back) {
    const WaitingWrite& write = record.waiting[step.write];
    Status status = step.copy ? write_copy(repo, write, pending) : ok_status();
    if (status && step.remove) status = remove_entry(repo, write.path);
    if (status && step.write_due) {
      status = write_entry(objects, repo, write.path, *write.due, pending, filters);
      if (status) {
        print_sync_line("Wrote the change of " + write.path +
                        " that waited while its folder was a link");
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
  if (auto written = write_record(repo, record); !written) {
    result.refused = "could not write down the sync's move: " + written.error();
    return result;
  }
  ++g_moves_running;
  Status written = write_plan(objects, repo, *plan);
  // The index and the branch follow the files; `to` is a commit id, never
  // read as an option.
  Result<GitOutput> reset = written ? run_git_output(repo, {"reset", "-q", "--mixed", to, "--"})
                                    : Result<GitOutput>(written.err());
  --g_moves_running;
  const std::optional<std::string> now = branch_commit(repo, *branch);
  result.moved = now == to;
  if (result.moved) {
    add_waiting_writes(repo, record.waiting);
    // Kept until this process has told what the sync kept: killed before
    // that, the next sync of any process tells it.
    record.moved = true;
    if (!record.kept.empty()) {
      (void)write_record(repo, record);
    } else {
      remove_record(repo);
    }
    return result;
  }
  // Stopped half-way (a file that could not be written, git out of time):
  // the record says how to get back.
  result.refused = !reset ? reset.error() : reset->stderr_text;
  (void)settle(repo, record, /*cut_off=*/false);
  return result;
}

MergeResolution finish_interrupted_move(const fs::path& repo) {
  struct stat info;
  if (::lstat(record_path(repo).c_str(), &info) != 0) return write_waiting_changes(repo);
  std::optional<MoveRecord> record = read_record(repo);
  if (!record) return {};
  if (is_this_process(record->writer)) {
    // A move of this process on another thread is still under way; a
    // finished one was told by its sync.
    if (g_moves_running.load() > 0) return {};
    if (record->moved) {
      remove_record(repo);
      return write_waiting_changes(repo);
    }
  } else if (is_running(record->writer)) {
    return {};
  }
  MergeResolution kept;
  if (record->moved) {
    print_sync_line("A sync that ended before it could tell had kept versions; naming them");
    remove_record(repo);
    kept = record->kept;
  } else {
    kept = settle(repo, *record, /*cut_off=*/true);
  }
  kept.append(write_waiting_changes(repo));
  return kept;
}

void set_working_tree_move_hook(void (*hook)()) { g_move_write_hook = hook; }

void forget_told_move(const fs::path& repo) {
  std::optional<MoveRecord> record = read_record(repo);
  if (record && record->moved && is_this_process(record->writer)) remove_record(repo);
  if (!entry_exists(repo / ".git" / kWaitingWritesFile)) return;
  auto locked = lock_waiting_record();
  WaitingRecord waiting = read_waiting_record(repo);
  const ProcessIdentity self = this_process();
  if (std::erase_if(waiting.untold,
                    [&](const UntoldKept& item) { return same_process(item.writer, self); }) > 0) {
    (void)write_waiting_record(repo, waiting);
  }
}

}  // namespace penlore
