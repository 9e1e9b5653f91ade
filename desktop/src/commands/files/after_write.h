// What follows a command's change of the data directory's files: the index
// rows of the files it names, the events the pages wait for, and the commit
// and sync. Every command that changes repository files hands its change to
// `after_write` once its files are written and before it answers.
//
// Who writes the index row of a changed file: the file watcher, while it
// keeps the index of this data directory (an index keeper runs for it that
// sees every change, storage/index/index_keeper.h). The kernel queues the change's
// notification before the write returns, and every reader of the index
// (searches, listings) catches up with that queue before it reads, so the
// row is the watcher's alone and the command writes none: a note save then
// reads and writes its row once, not once per writer. Without such a keeper
// (no watcher runs, or it lost sight of a folder) the command writes the
// rows itself, as below.
//
// Threading: called on the command's thread; the index writes (unless
// `index_now`) and the commit run on detached, counted threads
// (lib/thread_guard.h), so the call returns without waiting for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lib/events.h"

namespace penlore {

// How the commit of a change is made and reported.
enum class CommitReport {
  // Nothing to commit.
  none,
  // `git-sync-start` at once, then the commit and sync on a thread of its
  // own, `git-sync-end` with its outcome and a sync log when it failed (the
  // changes a user makes and waits to see saved: notes, plans, attachments,
  // favorites).
  reported,
  // The commit and sync on a thread of its own, no events, outcome dropped
  // (clips, screenshots, imports: the next sync takes what failed).
  quiet,
};

struct WriteChange {
  // Repository-relative paths the command wrote or created, and removed.
  std::vector<std::string> written;
  std::vector<std::string> removed;
  // The change touched more files than it names (a plan import): without a
  // watcher the whole index is brought up to date instead.
  bool reindex_all = false;
  // The command's own index writes run before `after_write` returns instead
  // of on a thread (clip deletions, whose page lists the clips again at once).
  bool index_now = false;

  std::string commit_message;
  CommitReport report = CommitReport::reported;

  // `favorites-changed` (before `git-sync-start`): a favorite was written or
  // went with a deleted file.
  bool favorites_changed = false;
  // One `files-changed` per folder, in order.
  std::vector<std::string> folders_changed;
  // The handle the events go through; null: the process-wide one, read when
  // each event is sent.
  AppHandle app;
};

void after_write(const std::filesystem::path& root, WriteChange change);

// Whether the file watcher writes the index rows of changes under `root`
// (see above).
bool watcher_keeps_index(const std::filesystem::path& root);

}  // namespace penlore
