#include "sync/ssh_sharing.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "sync/git2_handles.h"
#include "utils/child_environment.h"
#include "utils/process.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// "%C" becomes 40 hexadecimal digits; with the '/' before it and the few
// bytes ssh adds to a socket's name while it sets it up, a folder path may
// take this many bytes.
constexpr size_t kLongestFolderPath = 107 - 1 - 40 - 20;

std::optional<fs::path> private_folder_under(const std::string& parent) {
  if (parent.empty() || parent.front() != '/') return std::nullopt;
  std::string templ = (fs::path(parent) / "penlore-ssh-XXXXXX").string();
  if (templ.size() > kLongestFolderPath) return std::nullopt;
  // mkdtemp makes the folder with mode 0700 under a name nobody else holds.
  if (!::mkdtemp(templ.data())) return std::nullopt;
  return fs::path(templ);
}

bool environment_sets(const std::string& name) {
  const std::string prefix = name + "=";
  const auto environment = child_environment_base();
  for (const std::string& entry : *environment) {
    if (entry.size() > prefix.size() && entry.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::optional<fs::path> make_ssh_control_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime) {
    struct stat info;
    // The runtime folder is the user's own (0700) by its specification;
    // one that is not is passed over.
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 077) == 0) {
      if (auto folder = private_folder_under(runtime)) return folder;
    }
  }
  return private_folder_under("/tmp");
}

std::string ssh_sharing_options(const fs::path& folder) {
  return fmt::format("-o ControlMaster=auto -o ControlPath={} -o ControlPersist={}",
                     shell_quote((folder / "%C").string()), kSshMasterIdleSecs);
}

void end_ssh_sharing(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_socket(ec)) continue;
    ProcessSpec spec;
    spec.program = "ssh";
    // The socket is named in full, so the host is never looked at.
    spec.args = {"-o", "ControlPath=" + entry.path().string(), "-O", "exit", "penlore-sync"};
    (void)run_process(spec, std::chrono::seconds(5));
  }
  fs::remove_all(folder, ec);
}

bool user_ssh_command_set(const fs::path& repo) {
  if (environment_sets("GIT_SSH_COMMAND")) return true;
  return git2_config_string(repo.string(), "core.sshCommand").has_value();
}

}  // namespace penlore
