// The self-updater: asks the release manifest whether a newer build exists,
// and downloads, verifies and installs it.
//
// An update is offered only when the manifest's version ranks above the
// running one and its signature's authentic trusted comment names exactly
// that version for this platform ("penlore 1.0.113 linux-x86_64"), so an
// older validly signed build cannot be passed off as new. Everything travels
// over https only (redirects too), trusting the system's certificate
// authorities.
//
// Threading: both operations block for the whole transfer; call them from a
// worker thread. They share no state. The process's own settings are
// remembered once on the main thread at start-up, before other threads run,
// and only read afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lib/json.h"
#include "updater/update_manifest.h"
#include "utils/result.h"
#include "utils/semver.h"

namespace penlore {

inline constexpr const char* kUpdatesNotConfigured = "Updates are not configured in this build";

struct UpdaterSettings {
  std::string endpoint;  // https address of the release manifest
  std::string pubkey;    // Base64 text of the minisign public-key file
  std::string ca_file;   // certificate authorities to trust instead of the system's (tests only)
};

// The settings of the context's `updater` component (`endpoints`, `pubkey`).
// With `automation` set, PENLORE_TEST_UPDATER_ENDPOINT, _PUBKEY and _CA_FILE
// from the environment replace them; otherwise the environment is not read.
UpdaterSettings updater_settings(const Json& component, bool automation);

// The settings in force for this process.
void remember_updater_settings(UpdaterSettings settings);
const UpdaterSettings& current_updater_settings();

// Both an endpoint and a key are set; without them nothing can be checked.
bool updates_configured(const UpdaterSettings& settings);

struct UpdateRequestOptions {
  std::chrono::milliseconds timeout{15000};
  // None: the proxy environment; otherwise the proxy's address.
  std::optional<std::string> proxy;
};

struct AvailableUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  UpdatePackage package;
};

// The update to offer, or none when the manifest's version is not newer than
// `current`. Fails with kUpdatesNotConfigured when the endpoint or the key
// is empty.
Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings,
                                                        const SemanticVersion& current,
                                                        const UpdateRequestOptions& options);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
  std::function<void()> finished;
};

// Downloads `update` beside `executable`, verifying it as it arrives, and
// installs it (update_install.h). On any failure the executable is left as
// it was.
Status download_and_install(const UpdaterSettings& settings, const AvailableUpdate& update,
                            const std::filesystem::path& executable, const UpdateRequestOptions& options,
                            const DownloadProgress& progress);

}  // namespace penlore
