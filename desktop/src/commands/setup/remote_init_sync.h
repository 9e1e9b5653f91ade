// The sync after the setup wizard: joins the freshly set-up repository to its
// remote. A remote without the branch gets a push; otherwise the remote
// branch is fetched, the local setup commit rebased onto it and pushed. When
// the rebase fails, the remote's history wins: the local commit is kept
// under a backup reference, the branch reset to the remote and the setup's
// folders committed again on top of it.
//
// The whole run holds the network lock (background commits must not commit
// or reset under it, and two runs are serialised); the push inside it is the
// unlocked one, since a second flock on the same file from this thread would
// wait for ever. Runs on its own detached thread.
#pragma once

#include <filesystem>
#include <string>

#include "lib/events.h"
#include "sync/remote_history.h"
#include "utils/result.h"

namespace penlore {

inline constexpr const char* kReapplyCommitMessage = kSetupReapplyCommitMessage;
inline constexpr const char* kInitSyncLogOperation = "init remote sync";

// The success text, or the failure text as the error.
Result<std::string> post_init_remote_sync(const std::filesystem::path& dir);

// The command: emits `git-sync-start`, starts the thread that runs the sync
// on `root` and emits `git-sync-end`, and returns at once.
void sync_remote_init(const AppHandle& app, const std::filesystem::path& root);

}  // namespace penlore
