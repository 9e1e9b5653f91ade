// The record of a working-tree move under way (`.git/penlore-sync-move`):
// the branch, the commit the move starts from and the one it moves to, what
// the sync kept and the changes that wait once it is complete. It is
// written whole, in one rename, before git or a file is touched, so that a
// process killed while it moves leaves the story for the next sync to
// finish (working_tree_move.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sync/merge/merge_conflicts.h"
#include "sync/working_tree/waiting_writes.h"
#include "utils/process_identity.h"
#include "utils/result.h"

namespace penlore {

inline constexpr const char* kMoveRecordFile = "penlore-sync-move";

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

std::filesystem::path move_record_path(const std::filesystem::path& repo);

// Writes the record whole in one rename.
Status write_move_record(const std::filesystem::path& repo, const MoveRecord& record);

// The record of `repo`; nothing when there is none. A record that cannot
// be read is reported and read as an empty one: cut short, its move never
// began.
std::optional<MoveRecord> read_move_record(const std::filesystem::path& repo);

void remove_move_record(const std::filesystem::path& repo);

}  // namespace penlore
