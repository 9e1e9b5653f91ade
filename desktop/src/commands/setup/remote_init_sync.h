// The sync after the setup wizard: joins the freshly set-up repository to its
// remote. A remote without the branch gets a push; otherwise the remote
// branch is fetched and taken in as any pull takes it (remote_integration.h):
// a folder that held notes before the setup keeps them, merged onto the
// remote's history with a conflict copy where a name is taken (the old
// commit stays under a backup reference), and the result is pushed.
//
// The whole run holds the network lock (background commits must not commit
// or reset under it, and two runs are serialised); the push inside it is the
// unlocked one, since a second flock on the same file from this thread would
// wait for ever. Runs on its own detached thread.
#pragma once

#include <filesystem>
#include <string>

#include "lib/events.h"
#include "sync/remote/remote_history.h"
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
