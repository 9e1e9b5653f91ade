// The connection test: proves that a commit really reaches the remote by
// committing and pushing a probe file, then committing and pushing its
// removal.
//
// Runs on a worker-pool thread. Each of its two commit-and-sync runs takes
// and releases the network lock, so other syncs may run between them.
#pragma once

#include <filesystem>
#include <string>

#include "sync/remote/remote_history.h"
#include "utils/result.h"
#include "utils/window_text.h"

namespace penlore {

inline constexpr const char* kSyncTestFile = "notes/scratch/.sync-test";
inline constexpr const char* kSyncTestMessage = kSyncTestCommitMessage;
inline constexpr const char* kSyncTestCleanupMessage = kSyncTestCleanupCommitMessage;
inline constexpr const char* kSyncTestLogOperation = "test remote sync";
inline constexpr const char* kNoRemoteConfigured = window_text("No remote configured");

// "Sync OK", or the first failure: no remote configured (nothing is
// written), the probe not written, a failed first run ("Push failed: ..."),
// a failed second run ("Cleanup push failed: ...").
Result<std::string> test_remote_sync(const std::filesystem::path& root);

// The body, with a "test remote sync" sync log when it fails.
Result<std::string> test_remote_sync_command(const std::filesystem::path& root);

}  // namespace penlore
