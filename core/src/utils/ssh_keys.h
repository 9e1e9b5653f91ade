// SSH keys for a Git remote: which keys the user already has and which one
// suits the remote's host, generation of a dedicated ed25519 key, and the
// hosting service's page where a public key is registered.
//
// Background sync cannot answer passphrase prompts, so only an unencrypted
// key is ever recommended and generated keys have an empty passphrase.
// Nothing is cached: every call reads the home folder, ~/.ssh/config and the
// key files afresh. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

// One SSH key offered to the user.
struct SshKeyCandidate {
  std::string path;        // the private key
  std::string public_key;  // the public file's content, trimmed
  std::string source;      // "ssh_config", "default_name" or "generated"
  bool recommended = false;
  std::optional<std::string> reason;
  bool encrypted = false;  // needs a passphrase
};

// True when the URL begins with "git@" or "ssh://".
bool is_ssh_url(const std::string& url);

// The host of an SSH-style remote ("git@host:path", "ssh://user@host/path");
// nothing for other forms such as HTTPS.
std::optional<std::string> remote_host(const std::string& url);

// The page where keys are registered, for a remote of the form
// user@host:path on GitHub, GitLab or Gitee; nothing for other hosts (a
// self-hosted server's page is not known) and other forms.
std::optional<std::string> key_settings_url(const std::string& url);

// ASCII letters and digits stay; every other character becomes '_'.
std::string sanitize_key_label(const std::string& label);

// The names Penlore gives the keys it generates for `label` (already
// sanitised), in order of preference: "id_ed25519_penlore_<label>" (or
// "id_ed25519_penlore" without a label), then the same with "_1" to "_999".
// Never a name another program uses, so a generated key takes no one's
// default key file.
std::vector<std::string> penlore_key_names(const std::optional<std::string>& label);

// The existing key Penlore generated last for the remote's host (by
// modification time), if any.
std::optional<std::filesystem::path> generated_key_for_remote(const std::string& url);

// The first identity file of the SSH configuration, else the first of the
// default key names that exists in ~/.ssh.
std::optional<std::filesystem::path> default_key_path();

// The first identity file configured for the remote's host, else the key
// Penlore generated for that host, else `default_key_path`.
std::optional<std::filesystem::path> recommended_key_path(const std::string& url);

// Appends the key at `private_key` unless it is missing, already seen, or has
// no readable public file.
void add_key_candidate(std::vector<SshKeyCandidate>& candidates,
                       std::set<std::filesystem::path>& seen,
                       const std::filesystem::path& private_key, const std::string& source,
                       const std::optional<std::filesystem::path>& recommended,
                       const std::optional<std::string>& reason);

// The user's keys that suit the remote: those configured for its host, the
// keys Penlore generated for it, those configured anywhere, then the default
// names; each key once.
std::vector<SshKeyCandidate> find_ssh_key_candidates(const std::string& url);

}  // namespace penlore
