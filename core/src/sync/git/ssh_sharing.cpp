#include "sync/git/ssh_sharing.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "sync/git/git2_handles.h"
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

constexpr std::chrono::seconds kMasterRequestLimit{5};

// `ssh -O <request>` to the master of `socket`. The socket is named in full,
// so the host is never looked at.
ProcessSpec master_request(const fs::path& socket, const char* request) {
  ProcessSpec spec;
  spec.program = "ssh";
  spec.args = {"-o", "ControlPath=" + socket.string(), "-O", request, "penlore-sync"};
  return spec;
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

std::optional<pid_t> ssh_master_pid(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_socket(ec)) continue;
    auto run = run_process(master_request(entry.path(), "check"), kMasterRequestLimit);
    if (!run || run->exit_code != 0) continue;
    // "Master running (pid=12345)"
    constexpr std::string_view kPid = "(pid=";
    const std::string& said = run->stderr_bytes;
    const size_t at = said.find(kPid);
    if (at == std::string::npos) continue;
    const size_t digits = at + kPid.size();
    const size_t close = said.find(')', digits);
    if (close == std::string::npos) continue;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(said.data() + digits, said.data() + close, pid);
    if (error == std::errc() && end == said.data() + close && pid > 1) return pid;
  }
  return std::nullopt;
}

void end_ssh_sharing(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_socket(ec)) continue;
    (void)run_process(master_request(entry.path(), "exit"), kMasterRequestLimit);
  }
  fs::remove_all(folder, ec);
}

bool user_ssh_command_set(const fs::path& repo) {
  if (environment_sets("GIT_SSH_COMMAND")) return true;
  return git2_config_string(repo.string(), "core.sshCommand").has_value();
}

}  // namespace penlore
