#include "utils/ssh_keygen.h"

#include <fmt/format.h>

#include <unistd.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "utils/home.h"
#include "utils/process.h"
#include "utils/ssh_key_file.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// ssh-keygen ends at once; the bound only keeps a broken one from hanging the
// setup wizard for ever.
constexpr std::chrono::minutes kKeygenLimit{10};

// A lookup that fails counts as absent. A dangling symbolic link counts as
// present, so that ssh-keygen never writes through it.
bool entry_present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// "penlore@<this machine's name>": the server's list of keys then tells
// the machines apart.
std::string key_comment() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "penlore";
  return std::string("penlore@") + name;
}

}  // namespace

Result<fs::path> create_ssh_key(const std::optional<std::string>& label) {
  auto home = home_dir();
  if (!home.ok()) return make_error("cannot determine home directory");
  fs::path ssh_dir = *home / ".ssh";
  std::error_code ec;
  bool created = fs::create_directories(ssh_dir, ec);
  if (ec) return make_error(ec.message());
  if (created) {
    // ssh refuses keys in a folder others can write; a new one stays private.
    fs::permissions(ssh_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  }

  std::optional<std::string> clean_label;
  if (label) clean_label = sanitize_key_label(*label);
  std::vector<std::string> names = penlore_key_names(clean_label);
  std::optional<fs::path> chosen;
  for (const std::string& name : names) {
    fs::path candidate = ssh_dir / name;
    if (!entry_present(candidate) && !entry_present(public_key_path(candidate))) {
      chosen = candidate;
      break;
    }
  }
  if (!chosen) {
    return make_error(
        fmt::format(window_text("SSH key already exists: {}"), (ssh_dir / names.front()).string()));
  }

  // Standard input is /dev/null: should a file appear under the chosen name
  // after all, ssh-keygen's overwrite question reads end of input and it
  // refuses instead of replacing the key.
  ProcessSpec spec;
  spec.program = "ssh-keygen";
  spec.args = {"-t", "ed25519", "-f", chosen->string(), "-N", "", "-C", key_comment()};
  auto run = run_process(spec, kKeygenLimit);
  if (!run.ok()) return run.err();
  if (run->timed_out || run->exit_code != 0) return make_error("ssh-keygen failed");
  return *chosen;
}

Result<SshKeyCandidate> generate_key_for_remote(const std::string& url) {
  auto path = create_ssh_key(remote_host(url));
  if (!path.ok()) return path.err();
  auto public_key = read_public_key(*path);
  if (!public_key.ok()) return public_key.err();
  return SshKeyCandidate{path->string(),
                         std::move(*public_key),
                         "generated",
                         true,
                         std::string(window_text("Generated for Penlore setup")),
                         false};
}

}  // namespace penlore
