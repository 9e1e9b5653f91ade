/*
 * Answers the page's requests about SSH keys by joining the stored configuration, the files in
 * ~/.ssh and the key helpers in utils. Reading the public key goes by the configured path first
 * and turns to fixed file names only without one. The suggestion starts from the candidates found
 * for the URL, marks one as recommended if none is, and copies its path out. Registration at the
 * end binds these functions to their command names and arguments.
 */
#include "commands/sync/ssh_key_commands.h"

#include <algorithm>
#include <optional>

#include "commands/command_rows.h"
#include "lib/json.h"
#include "storage/files/config.h"
#include "storage/files/files.h"
#include "utils/home.h"
#include "utils/ssh_key_file.h"
#include "utils/ssh_keygen.h"
#include "utils/ssh_keys.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(SshKeyCandidate, path, public_key, source, recommended, reason, encrypted)
PENLORE_JSON_RECORD(SshKeySuggestion, candidates, recommended_key_path, deploy_keys_url)
namespace {

// The order is the preference: with id_rsa.pub and id_ecdsa.pub both present, id_rsa.pub is read.
constexpr const char* kDefaultPublicKeys[] = {"id_ed25519.pub", "id_rsa.pub", "id_ecdsa.pub"};

// A missing file, one that fails to load and one without a key path all give the same empty
// answer, so the caller goes on to ~/.ssh in each case.
std::optional<std::string> configured_key_path(const fs::path& root) {
  std::error_code ec;
  const fs::path file = config_path(root);
  if (!fs::exists(file, ec)) return std::nullopt;
  auto config = load_config(file);
  if (!config) return std::nullopt;
  return config->git.ssh_key_path;
}

}  // namespace

Result<std::string> get_ssh_public_key(const fs::path& root) {
  if (auto key = configured_key_path(root)) return read_public_key(*key);
  auto home = required_home_dir();
  if (!home) return home.err();
  for (const char* name : kDefaultPublicKeys) {
    const fs::path file = *home / ".ssh" / name;
    // Any entry counts, a dangling link included: its read failure is the
    // answer, without trying the next name.
    if (entry_exists(file)) return read_public_key_file(file);
  }
  return make_error(kNoSshPublicKey);
}

SshKeySuggestion scan_ssh_keys(const std::string& git_url) {
  SshKeySuggestion suggestion;
  suggestion.candidates = find_ssh_key_candidates(git_url);
  auto& candidates = suggestion.candidates;
  // Searches afresh on each call, so the second call sees a mark set after the first.
  const auto recommended = [&] {
    return std::find_if(candidates.begin(), candidates.end(),
                        [](const SshKeyCandidate& c) { return c.recommended; });
  };
  if (recommended() == candidates.end()) {
    // With an encrypted key first and an unencrypted one second, the second is marked and its path
    // returned. If all are encrypted, none is marked and the path stays empty.
    auto unencrypted = std::find_if(candidates.begin(), candidates.end(),
                                    [](const SshKeyCandidate& c) { return !c.encrypted; });
    if (unencrypted != candidates.end()) unencrypted->recommended = true;
  }
  if (auto first = recommended(); first != candidates.end()) {
    suggestion.recommended_key_path = first->path;
  }
  suggestion.deploy_keys_url = key_settings_url(git_url);
  return suggestion;
}

Result<SshKeyCandidate> generate_ssh_key(const std::string& git_url) {
  return generate_key_for_remote(git_url);
}

void register_ssh_key_commands(CommandTable& table) {
  table.add({
      quick_command("get_ssh_public_key", get_ssh_public_key, injected_data_path()),
      quick_command("scan_ssh_keys", scan_ssh_keys, arg<std::string>("gitUrl")),
      quick_command("generate_ssh_key", generate_ssh_key, arg<std::string>("gitUrl")),
  });
}

}  // namespace penlore
