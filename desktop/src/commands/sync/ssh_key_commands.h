// The SSH key commands: the public key that background sync uses, the keys
// suggested for a remote, and a newly generated key. The suggestion and the
// generation need no data directory and serve before setup.
//
// Quick commands on the window's thread: key files are read only when they
// are regular files, so a pipe named like a key cannot block it.
#pragma once

#include <filesystem>
#include <string>

#include <optional>
#include <vector>

#include "utils/json_fwd.h"
#include "utils/result.h"
#include "utils/ssh_keys.h"
#include "utils/window_text.h"

namespace penlore {

inline constexpr const char* kNoSshPublicKey = window_text("No SSH public key found");

void to_json(Json& j, const SshKeyCandidate& r);

struct SshKeySuggestion {
  std::vector<SshKeyCandidate> candidates;
  std::optional<std::string> recommended_key_path;
  std::optional<std::string> deploy_keys_url;
};
void to_json(Json& j, const SshKeySuggestion& r);

// The public half of the configured `ssh_key_path` (no fallback when it is
// set), else the first of id_ed25519.pub, id_rsa.pub and id_ecdsa.pub in
// ~/.ssh that exists; trimmed.
Result<std::string> get_ssh_public_key(const std::filesystem::path& root);

// The candidates for `git_url`; when none is recommended, the first
// unencrypted one is. Never fails.
SshKeySuggestion scan_ssh_keys(const std::string& git_url);

// A new key pair for the remote's host; the configuration is not changed.
Result<SshKeyCandidate> generate_ssh_key(const std::string& git_url);

}  // namespace penlore
