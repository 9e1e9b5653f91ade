// The user's "sync now": refresh the assistant-configuration mirrors, pull,
// announce the folders a pull may have changed, mirror again, commit
// "auto: sync from desktop" comparing every file and push, re-index from
// the commit's walk of the folder, then answer one status text. The remote
// is pulled once, and the folder walked once.
//
// The body does all its work itself and returns when it is done; it runs on
// a worker-pool thread (the command) or on the tray's sync thread. Pulls and
// pushes take the cross-process network lock below this layer; the mirrors
// and the re-index take none.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sync/commit_sync.h"
#include "sync/remote/repo_queries.h"
#include "utils/result.h"

namespace penlore {

inline constexpr const char* kManualSyncCommitMessage = "auto: sync from desktop";
inline constexpr const char* kManualSyncLogOperation = "manual sync";

// What the sync saw, for choosing the answer. The repository questions are
// asked only when the answer depends on them.
struct ManualSyncFacts {
  Result<SyncOutcome> outcome;
  bool pulled = false;
  std::function<bool()> remote_set;
  std::function<AheadBehind()> ahead_behind;
};

// The status text, or the error text, that ends a manual sync; a success
// names the conflict copies and kept notes of the run after "; ". Files the
// commit left out make it an error that names them after the status.
Result<std::string> manual_sync_answer(const ManualSyncFacts& facts);
// The status text alone.
Result<std::string> manual_sync_status(const ManualSyncFacts& facts);

// The body over the data directory `root`, refused (check_initialized)
// when it does not exist.
Result<std::string> sync_to_git(const std::filesystem::path& root);

// The command: the body, with a "manual sync" sync log when it fails (the
// refusal of a missing data directory included, hence no refusing row).
Result<std::string> sync_to_git_command(const std::filesystem::path& root);

}  // namespace penlore
