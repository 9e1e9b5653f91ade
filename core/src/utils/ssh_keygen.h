// Generating a dedicated SSH key with the platform's ssh-keygen.
//
// Generated keys are ed25519 without a passphrase (background sync cannot
// answer prompts) and never replace an existing key file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "utils/result.h"
#include "utils/ssh_keys.h"

namespace penlore {

// Generates a key under ~/.ssh with the first free name of
// `penlore_key_names` for `label`, with the comment "penlore@<host name>",
// and returns its path. Errors: "cannot determine home directory", the folder's
// or the program's own error, "ssh-keygen failed", or every name taken.
Result<std::filesystem::path> create_ssh_key(const std::optional<std::string>& label);

// Generates a key named for the remote's host and returns it as the
// recommended candidate.
Result<SshKeyCandidate> generate_key_for_remote(const std::string& url);

}  // namespace penlore
