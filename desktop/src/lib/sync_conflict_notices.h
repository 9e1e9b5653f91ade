// What the syncs of this run kept beside the remote's changes, held until
// the user dismisses the notice: every conflict copy, every note kept after
// it was edited on one machine and deleted on another, and every file a
// rename on each machine left at two names.
//
// Every sync reports here through the core's one listener
// (sync/kept_announcer.h), whatever ran it. Each record that adds something emits
// `sync-conflicts` with the whole list through the process-wide handle; a
// window that opens later asks for the list (`get_sync_conflicts`). Any
// thread may record, read or dismiss.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/json.h"
#include "sync/merge/merge_conflicts.h"

namespace penlore {

inline constexpr const char* kSyncConflictsEvent = "sync-conflicts";

// Every text is UTF-8: a name that is not is written as utils/path_text.h
// shows it.
struct SyncConflictEntry {
  // Repository-relative path of the copy or the kept note.
  std::string path;
  // As the lists title the file.
  std::string title;
  // `kept_kind_name`: "copy" (this machine's version), "other_copy"
  // (another machine's version), "kept_edited_here" (deleted on another
  // machine), "kept_deleted_here" (edited on another machine) or
  // "duplicate" (renamed one way here and another way there).
  std::string kind;
  // A copy's original; a duplicate's other name.
  std::optional<std::string> original;
};
void to_json(Json& j, const SyncConflictEntry& entry);

// Adds the copies and kept notes of one sync of the data directory `root`
// (a path already listed is not added again) and emits the list when it grew.
void record_sync_conflicts(const std::filesystem::path& root, const MergeResolution& kept);

// The entries not dismissed yet, oldest first.
std::vector<SyncConflictEntry> pending_sync_conflicts();

// Forgets every entry and emits the empty list.
void dismiss_sync_conflicts();

}  // namespace penlore
