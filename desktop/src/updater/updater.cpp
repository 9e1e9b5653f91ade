/*
 * Decides whether a newer release should be offered and, when asked, fetches and installs it.
 * check_for_update turns the manifest into an AvailableUpdate, and download_and_install takes that
 * value back, streams its package into a staged file beside the executable and installs it once
 * the signature holds. Each parses the key and the signature from their text again, so nothing
 * parsed has to travel between the two. The first failure ends either operation and comes back as
 * an error result. The settings kept for the process are handed out only through
 * current_updater_settings; the operations work on the settings passed to them.
 */
#include "updater/updater.h"

#include <cstdlib>

#include <fmt/format.h>

#include "lib/http_client.h"
#include "updater/minisign.h"
#include "updater/update_install.h"

namespace penlore {
namespace {

// Body limits of the two transfers: 1,048,576 bytes for the manifest, which is held in memory, and
// 536,870,912 for the package, which goes piece by piece to the staged file.
constexpr std::uint64_t kManifestMaxBytes = 1024 * 1024;
constexpr std::uint64_t kPackageMaxBytes = 512ull * 1024 * 1024;
constexpr std::chrono::milliseconds kNewVersionStartLimit{15000};

std::string text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only an unset variable keeps the old value. One that is set but empty replaces it, and an empty
// endpoint or key then counts as not configured.
void override_from_environment(std::string& value, const char* variable) {
  if (const char* set = std::getenv(variable)) value = set;
}

HttpGetOptions http_options(const UpdaterSettings& settings, const UpdateRequestOptions& options,
                            std::uint64_t max_bytes) {
  HttpGetOptions http;
  http.connect_timeout = options.timeout;
  http.total_timeout = options.timeout;
  http.max_body_bytes = max_bytes;
  http.proxy = options.proxy;
  http.https_only = true;
  http.ca_file = settings.ca_file;
  return http;
}

std::string status_text(long status) {
  auto phrase = http_reason_phrase(status);
  return phrase ? fmt::format("{} {}", status, *phrase) : std::to_string(status);
}

// The check and the download both expect this text, so a change here must go together with what
// release signing writes into the trusted comment.
std::string expected_trusted_comment(const std::string& version) {
  return fmt::format("penlore {} {}", version, update_platform());
}

UpdaterSettings& process_settings() {
  static UpdaterSettings settings;
  return settings;
}

}  // namespace

void remember_updater_settings(UpdaterSettings settings) { process_settings() = std::move(settings); }

// A reference to the one stored object: remembering settings again changes what its holders see.
const UpdaterSettings& current_updater_settings() { return process_settings(); }

bool updates_configured(const UpdaterSettings& settings) {
  return !settings.endpoint.empty() && !settings.pubkey.empty();
}

UpdaterSettings updater_settings(const Json& component, bool automation) {
  UpdaterSettings settings;
  if (component.is_object()) {
    // Only the first endpoint counts. If it is not a string the endpoint stays empty, even when a
    // later entry would do.
    auto endpoints = component.find("endpoints");
    if (endpoints != component.end() && endpoints->is_array() && !endpoints->empty() &&
        endpoints->front().is_string()) {
      settings.endpoint = endpoints->front().get<std::string>();
    }
    settings.pubkey = text_member(component, "pubkey");
  }
  if (automation) {
    override_from_environment(settings.endpoint, "PENLORE_TEST_UPDATER_ENDPOINT");
    override_from_environment(settings.pubkey, "PENLORE_TEST_UPDATER_PUBKEY");
    override_from_environment(settings.ca_file, "PENLORE_TEST_UPDATER_CA_FILE");
  }
  return settings;
}

Result<std::optional<AvailableUpdate>> check_for_update(const UpdaterSettings& settings,
                                                        const SemanticVersion& current,
                                                        const UpdateRequestOptions& options) {
  if (!updates_configured(settings)) return make_error(kUpdatesNotConfigured);
  if (!settings.endpoint.starts_with("https://")) {
    return make_error(fmt::format("The update endpoint is not an https address: {}", settings.endpoint));
  }
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return key.err();

  auto response = http_get(settings.endpoint, http_options(settings, options, kManifestMaxBytes));
  if (!response) return make_error(fmt::format("Could not fetch the release manifest: {}", response.error()));
  if (response->status < 200 || response->status > 299) {
    return make_error(fmt::format("Could not fetch the release manifest: the server answered {}",
                                  status_text(response->status)));
  }
  auto manifest = parse_update_manifest(response->body, update_platform());
  if (!manifest) return manifest.err();
  // Comes before the package test, so a manifest without a package for this platform is an error
  // only when its release is newer.
  if (compare_precedence(manifest->version, current) <= 0) return std::optional<AvailableUpdate>();
  if (!manifest->package) {
    return make_error(fmt::format("The release {} has no package for {}", manifest->version_text, update_platform()));
  }
  auto signature = parse_minisign_signature(manifest->package->signature);
  if (!signature) return signature.err();
  if (Status named = verify_minisign_trusted_comment(*key, *signature, expected_trusted_comment(manifest->version_text));
      !named) {
    return named.err();
  }
  return std::optional<AvailableUpdate>(AvailableUpdate{manifest->version_text, std::move(manifest->notes),
                                                        std::move(manifest->pub_date), std::move(*manifest->package)});
}

Status download_and_install(const UpdaterSettings& settings, const AvailableUpdate& update,
                            const std::filesystem::path& executable, const UpdateRequestOptions& options,
                            const DownloadProgress& progress) {
  // The checks that need no network come first, so an executable that cannot be replaced or a
  // malformed key fails before anything is downloaded.
  if (Status replaceable = check_replaceable(executable); !replaceable) return replaceable;
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return key.err();
  auto signature = parse_minisign_signature(update.package.signature);
  if (!signature) return signature.err();
  auto staged = StagedExecutable::create(executable);
  if (!staged) return staged.err();

  HttpBodySink sink;
  sink.on_start = [&](std::optional<std::uint64_t> length) {
    if (progress.started) progress.started(length);
  };
  sink.on_data = [&](std::string_view piece) {
    // Staged first and reported second, so the progress covers only bytes that were written.
    if (Status written = staged->append(piece); !written) return written;
    if (progress.chunk) progress.chunk(piece.size());
    return ok_status();
  };
  auto response = http_get_stream(update.package.url, http_options(settings, options, kPackageMaxBytes), sink);
  if (!response) return make_error(fmt::format("Could not download the update: {}", response.error()));
  if (response->status < 200 || response->status > 299) {
    return make_error(fmt::format("Could not download the update: the server answered {}",
                                  status_text(response->status)));
  }
  // Means that the transfer is over, not that the update is accepted: verification and
  // installation can still fail.
  if (progress.finished) progress.finished();

  // The digest is that of the staged bytes, and update.version is the manifest's text kept by the
  // check, so both steps expect the same comment. Installing must stay behind this test.
  if (Status verified = verify_minisign(*key, *signature, staged->digest(), expected_trusted_comment(update.version));
      !verified) {
    return verified;
  }
  return staged->install(kNewVersionStartLimit);
}

}  // namespace penlore
