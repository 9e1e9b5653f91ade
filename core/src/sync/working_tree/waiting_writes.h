// The changes of finished moves (working_tree_move.h) that wait below a
// folder linked in from elsewhere until the folder is back, told twice: in
// the record `.git/penlore-waiting-writes`, and by git's own mark on their
// entries in the index (skip-worktree: the file here is not the entry's).
// The mark is what keeps a returned folder's old files from being taken for
// this machine's edit when the record is lost (a `.git` restored from a
// backup, or cleaned): git's status and Penlore's commit leave a marked entry
// alone, and the write-back finds it by the mark. The record adds what the
// mark cannot tell: the version the working tree had, a change that deletes
// a file, and what a write-back keeps.
//
// What a write-back keeps (conflict copies, kept notes) is written down
// before it writes a file, and stays written down until the process that
// wrote it has told it: a write-back killed at any point leaves its copies
// to be named by the next sync, never made again.
//
// Its readers and writers: the move (working_tree_move.h) and the write-back
// (waiting_write_back.h). A record that cannot be read is reported, set
// aside beside it and never deleted; the marks stand in for it. Runs on the
// calling thread.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sync/git/git_objects.h"
#include "sync/merge/merge_conflicts.h"
#include "utils/json_fwd.h"
#include "utils/process_identity.h"
#include "utils/result.h"

namespace penlore {

inline constexpr const char* kWaitingWritesFile = "penlore-waiting-writes";

struct WaitingWrite {
  std::string path;
  // The version the working tree had when the change was due (none: no file).
  std::optional<TreeEntry> had;
  // The version the history holds now (none: the change deletes the file).
  std::optional<TreeEntry> due;
  // Known by its mark in the index alone: what the working tree had is not.
  bool had_unknown = false;
  // What a write-back that began keeps for the path: a conflict copy of the
  // working tree's version `copied`, or a kept note.
  std::optional<KeptEntry> keeps;
  std::optional<TreeEntry> copied;
};

// What write-backs kept that the process which wrote them has not told yet.
struct UntoldKept {
  ProcessIdentity writer;
  // The writer's sync (current_sync_serial): a later one of the same process
  // comes after it was told.
  uint64_t sync = 0;
  MergeResolution kept;
};

struct WaitingRecord {
  std::vector<WaitingWrite> waiting;
  std::vector<UntoldKept> untold;
  bool empty() const { return waiting.empty() && untold.empty(); }
};

// Held while the record is read, changed and written again: one writer at
// a time in this process (other processes wait on the sync's locks).
std::unique_lock<std::mutex> lock_waiting_record();

// What a sync kept as the sync's records hold it (kinds by
// `kept_kind_name`; an entry of a kind this version does not know is
// passed over).
Json kept_json(const MergeResolution& kept);
MergeResolution kept_of_json(const Json& list);

// The waiting changes as the move's own record holds them.
Json waiting_json(const std::vector<WaitingWrite>& waiting);
std::vector<WaitingWrite> waiting_of_json(const Json& list);

// The record of `repo`; empty when there is none or it cannot be read.
WaitingRecord read_waiting_record(const std::filesystem::path& repo);

// Writes the record whole in one rename, or removes it when it is empty.
Status write_waiting_record(const std::filesystem::path& repo, const WaitingRecord& record);

// Adds the waiting changes of a complete move to the record and marks them
// in the index: a path that waits already keeps the version the working
// tree had and takes the newer one due. Takes the lock.
void add_waiting_writes(const std::filesystem::path& repo, const std::vector<WaitingWrite>& more);

// The sync's mark on an index entry: skip-worktree with assume-unchanged
// beside it. A skip-worktree bit alone is one the user set (`git
// update-index --skip-worktree`): theirs, never taken for a change that
// waits, and kept by every move (index_and_branch.h).
bool has_waiting_mark(const git_index_entry& entry);

// The entries of `repo`'s index that bear the mark, as waiting changes whose
// earlier version is unknown. An index of git's version 2 cannot hold a
// mark: it is not read.
std::vector<WaitingWrite> marked_index_entries(const std::filesystem::path& repo);

// Marks the entries of `waiting` that the index holds and unmarks those of
// `written`, in the index on disk; written only when a mark changes.
Status mark_waiting_entries(git_repository* objects, const std::vector<WaitingWrite>& waiting,
                            const std::vector<std::string>& written);

}  // namespace penlore
