/*
 * Finds the private keys that suit a Git remote and picks the one to suggest. The URL is reduced
 * to a host, the host to a label and the label to a list of file names, which are looked up in
 * ~/.ssh alongside the identity files from the SSH configuration. find_ssh_key_candidates settles
 * the recommended path first, then hands over keys source by source to add_key_candidate, which
 * filters them and marks the match. Key generation goes through the same host, label and name
 * steps, so a key made there is found here afterwards.
 */
#include "utils/ssh_keys.h"

#include <fmt/format.h>

#include <system_error>

#include "utils/home.h"
#include "utils/ssh_config.h"
#include "utils/ssh_key_file.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

// The order is the preference: default_key_path stops at the first name that exists.
constexpr const char* kDefaultKeyNames[] = {"id_ed25519", "id_rsa", "id_ecdsa"};

// With the error code a failed lookup reads as absent instead of throwing. Links are followed, so
// a dangling one is absent here, while create_ssh_key counts it as a taken name.
bool key_path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

bool is_ssh_url(const std::string& url) {
  return url.starts_with("git@") || url.starts_with("ssh://");
}

std::optional<std::string> remote_host(const std::string& url) {
  if (std::size_t at = url.find('@'); at != std::string::npos) {
    std::string after = url.substr(at + 1);
    if (std::size_t colon = after.find(':'); colon != std::string::npos) {
      return after.substr(0, colon);
    }
  }
  if (url.starts_with("ssh://")) {
    std::string rest = url.substr(6);
    std::size_t at = rest.find('@');
    if (at == std::string::npos) return std::nullopt;
    std::string after = rest.substr(at + 1);
    if (std::size_t slash = after.find('/'); slash != std::string::npos) {
      return after.substr(0, slash);
    }
    if (std::size_t colon = after.find(':'); colon != std::string::npos) {
      return after.substr(0, colon);
    }
  }
  return std::nullopt;
}

std::optional<std::string> key_settings_url(const std::string& url) {
  std::size_t at = url.find('@');
  if (at == std::string::npos) return std::nullopt;
  std::size_t colon = url.find(':', at + 1);
  if (colon == std::string::npos) return std::nullopt;
  std::string host = url.substr(at + 1, colon - at - 1);
  std::string path = url.substr(colon + 1);
  while (path.ends_with(".git")) path.resize(path.size() - 4);
  const char* suffix = host == "github.com"   ? "/settings/keys"
                       : host == "gitlab.com" ? "/-/settings/repository"
                       : host == "gitee.com"  ? "/keys"
                                              : nullptr;
  // Another host's page is unknown: a guess would open a page that is not
  // there (and for ssh://host:port/path, not even a web address).
  if (!suffix || path.empty()) return std::nullopt;
  return fmt::format("https://{}/{}{}", host, path, suffix);
}

// "git.example.com" becomes "git_example_com". The mapping is not reversible: "a.b" and "a-b"
// share the label "a_b".
std::string sanitize_key_label(const std::string& label) {
  std::string out;
  out.reserve(label.size());
  for (unsigned char c : label) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {
      // One '_' per character: UTF-8 continuation bytes add nothing.
      out += '_';
    }
  }
  return out;
}

std::optional<std::filesystem::path> default_key_path() {
  auto configured = config_identity_files(std::nullopt);
  if (!configured.empty()) return configured.front();
  auto home = home_dir();
  if (!home.ok()) return std::nullopt;
  std::filesystem::path ssh_dir = *home / ".ssh";
  std::error_code ec;
  if (!std::filesystem::is_directory(ssh_dir, ec)) return std::nullopt;
  for (const char* name : kDefaultKeyNames) {
    if (key_path_exists(ssh_dir / name)) return ssh_dir / name;
  }
  return std::nullopt;
}

std::vector<std::string> penlore_key_names(const std::optional<std::string>& label) {
  const std::string base = label ? "id_ed25519_penlore_" + *label : "id_ed25519_penlore";
  std::vector<std::string> names{base};
  // The plain name plus 999 numbered ones.
  names.reserve(1000);
  for (int n = 1; n <= 999; ++n) names.push_back(fmt::format("{}_{}", base, n));
  return names;
}

namespace {

// The keys Penlore generated for the remote's host that exist, in name order.
std::vector<std::filesystem::path> generated_keys(const std::string& url) {
  std::vector<std::filesystem::path> found;
  auto home = home_dir();
  if (!home.ok()) return found;
  const std::filesystem::path ssh_dir = *home / ".ssh";
  std::error_code ec;
  if (!std::filesystem::is_directory(ssh_dir, ec)) return found;
  // The label must be derived exactly as create_ssh_key derives it, or generated keys would no
  // longer be found.
  std::optional<std::string> label;
  if (auto host = remote_host(url)) label = sanitize_key_label(*host);
  // Tries the whole list rather than stopping at the first gap, since a deleted key can leave a
  // hole before later numbers.
  for (const std::string& name : penlore_key_names(label)) {
    if (key_path_exists(ssh_dir / name)) found.push_back(ssh_dir / name);
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> generated_key_for_remote(const std::string& url) {
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newest_time{};
  for (const auto& path : generated_keys(url)) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) continue;
    // The first readable time is taken through !newest, because the clock's epoch in newest_time
    // may lie after real file times. On equal times the earlier name stays.
    if (!newest || time > newest_time) {
      newest = path;
      newest_time = time;
    }
  }
  return newest;
}

std::optional<std::filesystem::path> recommended_key_path(const std::string& url) {
  if (auto host = remote_host(url)) {
    auto configured = config_identity_files(host);
    if (!configured.empty()) return configured.front();
  }
  // The key generated for this remote is the one whose public half the user
  // was asked to register there.
  if (auto generated = generated_key_for_remote(url)) return generated;
  return default_key_path();
}

void add_key_candidate(std::vector<SshKeyCandidate>& candidates,
                       std::set<std::filesystem::path>& seen,
                       const std::filesystem::path& private_key, const std::string& source,
                       const std::optional<std::filesystem::path>& recommended,
                       const std::optional<std::string>& reason) {
  if (!key_path_exists(private_key)) return;
  // The path is marked as seen before its public file is read, so the first source to offer a key
  // decides its source and reason.
  if (!seen.insert(private_key).second) return;
  auto public_key = read_public_key(private_key);
  if (!public_key.ok()) return;
  auto needs_passphrase = key_needs_passphrase(private_key);
  bool encrypted = needs_passphrase.ok() && *needs_passphrase;
  // An encrypted key stays in the list but loses the mark, and no other key inherits it, so a list
  // may hold no recommended key.
  bool is_recommended = !encrypted && recommended && *recommended == private_key;
  candidates.push_back(SshKeyCandidate{private_key.string(), std::move(*public_key), source,
                                       is_recommended, reason, encrypted});
}

std::vector<SshKeyCandidate> find_ssh_key_candidates(const std::string& url) {
  std::vector<SshKeyCandidate> candidates;
  std::set<std::filesystem::path> seen;
  std::optional<std::string> host = remote_host(url);
  std::optional<std::filesystem::path> recommended = recommended_key_path(url);

  if (host) {
    for (const auto& path : config_identity_files(host)) {
      add_key_candidate(candidates, seen, path, "ssh_config", recommended,
                        fmt::format(window_text("Configured for host {}"), *host));
    }
  }
  // Without a host this still finds keys generated under the unlabelled names.
  for (const auto& path : generated_keys(url)) {
    add_key_candidate(candidates, seen, path, "generated", recommended,
                      std::string(window_text("Generated for Penlore setup")));
  }
  // A key already listed for the host is skipped here and keeps its more specific reason.
  for (const auto& path : config_identity_files(std::nullopt)) {
    add_key_candidate(candidates, seen, path, "ssh_config", recommended,
                      std::string(window_text("Configured in ~/.ssh/config")));
  }
  if (auto home = home_dir(); home.ok()) {
    for (const char* name : kDefaultKeyNames) {
      add_key_candidate(candidates, seen, *home / ".ssh" / name, "default_name", recommended,
                        fmt::format(window_text("Found in ~/.ssh/{}"), name));
    }
  }
  return candidates;
}

}  // namespace penlore
