#include "sync/commit_sync.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

#include "storage/files/local_only_paths.h"
#include "storage/files/notes.h"
#include "sync/git/git_dir_flush.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/kept_announcer.h"
#include "sync/working_tree/kept_local_files.h"
#include "sync/logs.h"
#include "sync/machine_name.h"
#include "sync/git/network_lock.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/progress.h"
#include "sync/remote/outgoing_commits.h"
#include "sync/remote/remote_history.h"
#include "sync/repository_state.h"
#include "sync/remote/repo_setup.h"
#include "utils/text_file.h"
#include "sync/commit/timestamp_pass.h"
#include "sync/commit/watched_changes.h"
#include "sync/working_tree/working_tree_move.h"
#include "utils/path_text.h"
#include "utils/text_search.h"
#include "utils/unicode.h"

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

// Reads of a file that is written while git reads it.
constexpr int kAddAttempts = 3;
constexpr const char* kChangingWhileRead = "written again while it was read; the next sync takes it";

// The file of `before` was written since (its size or times differ).
bool written_since(const struct stat& before, const struct stat& now) {
  return before.st_size != now.st_size || before.st_mtim.tv_sec != now.st_mtim.tv_sec ||
         before.st_mtim.tv_nsec != now.st_mtim.tv_nsec ||
         before.st_ctim.tv_sec != now.st_ctim.tv_sec ||
         before.st_ctim.tv_nsec != now.st_ctim.tv_nsec || before.st_ino != now.st_ino;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// Puts the index entry of `rel` back to `committed` (its entry in HEAD's
// tree; none: out of the index), where it holds something else.
Status keep_committed_entry(git_index* index, const std::string& rel,
                            const std::optional<TreeEntry>& committed) {
  const git_index_entry* staged = git_index_get_bypath(index, rel.c_str(), 0);
  if (!committed) {
    if (!staged) return ok_status();
    if (int rc = git_index_remove_bypath(index, rel.c_str()); rc < 0) return git2_error(rc);
    return ok_status();
  }
  git_index_entry entry{};
  if (int rc = git_oid_fromstr(&entry.id, committed->id.c_str()); rc < 0) return git2_error(rc);
  if (staged && git_oid_equal(&staged->id, &entry.id)) return ok_status();
  entry.mode = static_cast<uint32_t>(std::stoul(committed->mode, nullptr, 8));
  entry.path = rel.c_str();
  if (int rc = git_index_add(index, &entry); rc < 0) return git2_error(rc);
  return ok_status();
}

// Adds `rel` to `left_out`, named as of `kind`, once.
void leave_out(std::vector<LeftOutFile>& left_out, const std::string& rel, PathKind kind) {
  for (const LeftOutFile& file : left_out) {
    if (file.path == rel) return;
  }
  left_out.push_back(LeftOutFile{rel, std::string(path_kind_phrase(kind))});
}

bool left_out_kind(PathKind kind) { return path_kind_row(kind).commit == CommitRule::left_out; }

// Names what git's status passes over in `index`: what holds each change
// that waits, at every commit until it is gone, whatever its kind's commit
// does (what the ignore rules keep there too); each submodule, with the
// files written into its folder.
void name_what_status_passes_over(const fs::path& root, git_index* index, PathKinds& kinds,
                                  std::vector<LeftOutFile>& left_out) {
  std::optional<PathKinds> holders;
  for (size_t i = 0, count = git_index_entrycount(index); i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (!entry) continue;
    if (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) {
      if (!holders) holders.emplace(root, index, git_index_owner(index));
      if (auto held = holders->holding(entry->path)) leave_out(left_out, held->first, held->second);
    } else if (entry->mode == GIT_FILEMODE_COMMIT) {
      std::optional<PathKind> kind = kinds.at(entry->path);
      if (!kind || !left_out_kind(*kind)) continue;
      leave_out(left_out, entry->path, *kind);
      for (const std::string& below : kinds.written_below(entry->path)) {
        leave_out(left_out, below, *kind);
      }
    }
  }
}

void sort_left_out(std::vector<LeftOutFile>& left_out) {
  std::sort(left_out.begin(), left_out.end(),
            [](const LeftOutFile& a, const LeftOutFile& b) { return a.path < b.path; });
}

// Adds to `left_out` what the pull just made wait, and the submodules it
// brought, so that the sync that meets them names them.
void name_what_the_pull_passed_over(const fs::path& repo, std::vector<LeftOutFile>& left_out) {
  auto opened = git2_open(repo.string());
  if (!opened) return;
  git_index* raw_index = nullptr;
  if (git_repository_index(&raw_index, opened->get()) < 0) return;
  GitIndexPtr index(raw_index);
  if (git_index_read(index.get(), false) < 0) return;
  PathKinds kinds(repo, index.get());
  name_what_status_passes_over(repo, index.get(), kinds, left_out);
  sort_left_out(left_out);
}

// Stages exactly the paths git's status reported, so that the working tree
// is walked once per commit: each is added when it is a file now and removed
// from the index when it is gone (a rename is reported as both halves).
// What the table passes over by its name (the local-only folders) is
// skipped and also leaves the index where it was tracked; the temporary file
// of a killed writer is removed, never staged; a path whose kind is left out
// (path_kinds.h), or that lies below such a folder, is named in `left_out`,
// never staged, also where it holds a change that waits; nothing is read
// through a link, and an entry marked as not in the working tree is left as
// it is.
Status stage_changes(const fs::path& root, git_repository* objects, git_index* index,
                     const std::vector<WorkingChange>& changes, std::vector<LeftOutFile>& left_out) {
  // The entry of a path in HEAD's tree (looked up where a conflict of git's
  // stood).
  std::optional<std::optional<std::string>> head_tree;
  auto committed_entry = [&](const std::string& rel) -> std::optional<TreeEntry> {
    if (!head_tree) {
      const std::optional<std::string> head = resolve_commit(objects, "HEAD");
      auto tree = head ? commit_tree_id(objects, *head) : Result<std::string>(make_error(""));
      head_tree = tree ? std::optional(*tree) : std::nullopt;
    }
    return *head_tree ? tree_entry(objects, **head_tree, rel) : std::nullopt;
  };
  // The status left out what git ignores here: its paths are not asked again.
  PathKinds kinds(root, index);
  auto passed_over = [&](std::string_view rel) {
    const std::optional<PathKind> kind = kinds.named(rel);
    return kind && path_kind_row(*kind).commit == CommitRule::passed_over;
  };
  std::vector<std::string> untracked;
  for (size_t i = 0, count = git_index_entrycount(index); i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    if (entry && passed_over(entry->path)) untracked.emplace_back(entry->path);
  }
  for (const std::string& rel : untracked) {
    if (int rc = git_index_remove_bypath(index, rel.c_str()); rc < 0) return git2_error(rc);
  }
  for (const WorkingChange& change : changes) {
    const std::string& rel = change.path;
    if (rel.empty() || passed_over(rel)) continue;
    if (rel.back() == '/') {
      // An untracked folder that git does not enter: another repository.
      const std::string folder = rel.substr(0, rel.size() - 1);
      if (std::optional<PathKind> kind = kinds.at(folder); kind && left_out_kind(*kind)) {
        leave_out(left_out, folder, *kind);
      }
      continue;
    }
    const size_t slash = rel.rfind('/');
    if (is_atomic_write_temp(slash == std::string::npos ? std::string_view(rel)
                                                        : std::string_view(rel).substr(slash + 1))) {
      // Left behind by a writer that was killed: its file is whole.
      remove_abandoned_temp(root / rel);
      continue;
    }
    const auto folder = kinds.above(rel);
    if (folder && left_out_kind(folder->second)) {
      leave_out(left_out, folder->first, folder->second);
      continue;
    }
    // A change that waits for its folder to come back (waiting_writes.h):
    // what stands here is not the entry's version, whatever it holds.
    if (const git_index_entry* entry = git_index_get_bypath(index, rel.c_str(), 0);
        !folder && entry && (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) {
      continue;
    }
    struct stat info;
    // A file that became a folder: its files are reported on their own. A
    // folder that became a file: the files it held are gone (ENOTDIR). Below
    // a link to a folder inside, the files are reached at their own names
    // and are gone from here.
    auto vanished = [&] { return errno == ENOENT || errno == ENOTDIR; };
    const bool gone = folder ? true
                      : ::lstat((root / rel).c_str(), &info) != 0 ? vanished()
                                                                  : S_ISDIR(info.st_mode);
    if (!gone) {
      if (std::optional<PathKind> kind = kinds.at(rel); kind && left_out_kind(*kind)) {
        leave_out(left_out, rel, *kind);
        continue;
      }
      // Conflict markers git left in a note stay out, also where the user
      // marked it resolved (`git add`): its entry keeps the committed version.
      if (left_out_kind(PathKind::conflict_markers) && git_had_conflict_at(index, rel)) {
        const std::optional<TreeEntry> committed = committed_entry(rel);
        if (holds_markers_git_left(objects, index, root, rel, committed)) {
          leave_out(left_out, rel, PathKind::conflict_markers);
          if (auto kept = keep_committed_entry(index, rel, committed); !kept) return kept;
          continue;
        }
      }
      // git reads the size first and then the bytes: a file written
      // meanwhile reads as neither, and is read again. One that keeps
      // changing waits for the next commit, named; the others go on.
      const struct stat first = info;
      int rc = git_index_add_bypath(index, rel.c_str());
      for (int retry = 1; rc < 0 && retry < kAddAttempts; ++retry) {
        if (::lstat((root / rel).c_str(), &info) != 0) break;
        rc = git_index_add_bypath(index, rel.c_str());
      }
      if (rc >= 0) continue;
      // A file that vanished after the status (an editor's temporary file, a
      // note deleted meanwhile) is staged as deleted.
      if (::lstat((root / rel).c_str(), &info) == 0) {
        if (!written_since(first, info)) return git2_error(rc);
        left_out.push_back(LeftOutFile{rel, kChangingWhileRead});
        continue;
      }
      if (!vanished()) return git2_error(rc);
    }
    if (int rc = git_index_remove_bypath(index, rel.c_str()); rc < 0) return git2_error(rc);
  }
  name_what_status_passes_over(root, index, kinds, left_out);
  return ok_status();
}

// The local commit itself: fills today's time stamps of what changed,
// stages it, writes the tree, and commits it when it differs from HEAD's;
// true when it made a commit.
Result<bool> stage_and_commit(const fs::path& repo_path, const std::string& message,
                              CommitScope scope, std::vector<LeftOutFile>& left_out) {
  auto repo = git2_open(repo_path.string());
  if (!repo) return repo.err();
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo->get()); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);
  // Conflicts git left in the index are the user's to resolve: nothing is
  // touched, not even a date.
  if (auto refused = unmerged_refusal(repo_path, index.get())) return make_error(*refused);
  // Best effort: the staging below skips these folders in any case; the
  // status must not list them as new.
  (void)restore_ignore_rules(repo_path);
  // Until the index is written, what was taken from the watcher is only
  // here: a commit that ends before makes the next one compare every file.
  struct Unwritten {
    const fs::path& repo;
    bool written = false;
    ~Unwritten() {
      if (!written) commit_ended_unwritten(repo);
    }
  } unwritten{repo_path};
  // Taken in any case: what the watcher noted until now is in this commit.
  std::optional<std::vector<std::string>> watched = take_watched_changes(repo_path);
  if (scope == CommitScope::every_file) watched.reset();
  auto changes = working_tree_changes(repo->get(), watched ? &*watched : nullptr);
  if (!changes) return changes.err();
  // Best effort: a file that cannot be rewritten is committed as it stands.
  (void)fill_changed_today_timestamps(repo_path, *changes);

  // The status read the index from disk; the staging works on the same one.
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);

  if (auto staged = stage_changes(repo_path, repo->get(), index.get(), *changes, left_out);
      !staged) {
    return staged.err();
  }
  git_oid tree_id;
  if (int rc = git_index_write_tree(&tree_id, index.get()); rc < 0) return git2_error(rc);
  // Written after its tree, so that the index on disk keeps every folder's
  // tree and the next commit rebuilds only the folders it changes.
  if (int rc = git_index_write(index.get()); rc < 0) return git2_error(rc);
  // The index and the objects it names are on the disk before a commit
  // names them (git_dir_flush.h).
  const fs::path git_dir = git_repository_path(repo->get());
  if (Status flushed = flush_git_index(git_dir); !flushed) return flushed.err();
  if (Status flushed = flush_object_folders(git_dir); !flushed) return flushed.err();
  std::vector<std::string> still_changed;
  for (const LeftOutFile& file : left_out) still_changed.push_back(file.path);
  commit_wrote_index(repo_path, still_changed);
  unwritten.written = true;
  git_tree* raw_tree = nullptr;
  if (int rc = git_tree_lookup(&raw_tree, repo->get(), &tree_id); rc < 0) return git2_error(rc);
  GitTreePtr tree(raw_tree);

  git_signature* raw_signature = nullptr;
  if (int rc = git_signature_now(&raw_signature, kCommitAuthorName, kCommitAuthorEmail); rc < 0) {
    return git2_error(rc);
  }
  GitSignaturePtr signature(raw_signature);

  auto parent = head_commit(repo->get());
  if (!parent) return parent.err();
  std::vector<const git_commit*> parents;
  if (*parent) {
    git_tree* raw_parent_tree = nullptr;
    if (int rc = git_commit_tree(&raw_parent_tree, parent->value().get()); rc < 0) {
      return git2_error(rc);
    }
    GitTreePtr parent_tree(raw_parent_tree);
    if (git_oid_equal(git_tree_id(parent_tree.get()), &tree_id)) return false;
    parents.push_back(parent->value().get());
  }

  git_oid commit_id;
  const std::string told = with_machine_trailer(message);
  int rc = git_commit_create(&commit_id, repo->get(), "HEAD", signature.get(), signature.get(),
                             nullptr, told.c_str(), tree.get(), parents.size(),
                             parents.empty() ? nullptr : parents.data());
  if (rc < 0) return git2_error(rc);
  // The commit's own folder entry, should its fan-out folder be new.
  if (Status flushed = flush_object_folders(git_dir); !flushed) return flushed.err();
  return true;
}

// One push of HEAD to `branch`: pushed, or the classified user message.
PushOutcome push_attempt(const fs::path& repo, const Result<std::string>& branch) {
  std::string detail;
  if (!branch) {
    detail = branch.error();
  } else {
    auto run =
        run_git_output(repo, {"push", "-u", "--end-of-options", "origin", "HEAD:" + *branch});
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

Result<std::optional<GitCommitPtr>> head_commit(git_repository* repo) {
  git_reference* raw_head = nullptr;
  int rc = git_repository_head(&raw_head, repo);
  if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) return std::optional<GitCommitPtr>();
  if (rc < 0) return git2_error(rc);
  GitReferencePtr head(raw_head);
  git_object* raw_commit = nullptr;
  rc = git_reference_peel(&raw_commit, head.get(), GIT_OBJECT_COMMIT);
  if (rc == GIT_ENOTFOUND || rc == GIT_EUNBORNBRANCH) return std::optional<GitCommitPtr>();
  if (rc < 0) return git2_error(rc);
  return std::optional<GitCommitPtr>(GitCommitPtr(reinterpret_cast<git_commit*>(raw_commit)));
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
  auto committed = stage_and_commit(repo, message, scope, outcome.left_out);
  // An index damaged past its header is found only by reading it whole.
  if (!committed && rebuild_damaged_index(repo)) {
    outcome.left_out.clear();
    committed = stage_and_commit(repo, message, scope, outcome.left_out);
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
  PullResult pull = pull_with_report(repo);
  // Written here while this sync ran, where the remote's changes go: that is
  // committed too, then merged. A note saved again and again meanwhile gets
  // a few rounds. Every file is compared: the pull named a change that the
  // commit's hint may not hold.
  for (int round = 0; pull.postponed && round < kPostponedRounds; ++round) {
    auto again = commit_all(repo, message, CommitScope::every_file);
    if (!again) return again.err();
    outcome->committed = outcome->committed || again->committed;
    outcome->kept.append(again->kept);
    // What is still left out now: the files left out before are still there.
    outcome->left_out = std::move(again->left_out);
    PullResult next = pull_with_report(repo);
    next.changed = next.changed || pull.changed;
    next.kept.entries.insert(next.kept.entries.begin(), pull.kept.entries.begin(),
                             pull.kept.entries.end());
    pull = std::move(next);
  }
  outcome->pulled_changes = pull.changed;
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
  PullResult result = pull_steps(repo);
  restore_local_files(repo, kept);
  announce_kept(repo, result.kept);
  const std::optional<git_oid> after = head_id(repo);
  result.changed = before.has_value() != after.has_value() ||
                   (before && after && !git_oid_equal(&*before, &*after));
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
  }
  return "Sync refused: " + admission.refusal;
}

PullResult pull_steps(const fs::path& repo) {
  PullResult result;
  SettledState settled = settle_repo_state(repo);
  result.repaired = settled.repaired;
  if (settled.refusal) {
    result.refusal = std::move(settled.refusal);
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
  result.kept.append(taken.kept);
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
