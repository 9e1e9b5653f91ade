// Test support: a private OpenSSH server on 127.0.0.1, for the tests and the
// benchmark that sync over SSH.
//
// It listens on a free port with a host key of its own, lets in one client
// key made for it, and logs at LogLevel VERBOSE into a file, so that every
// TCP connection it takes ("Connection from …", written before the server
// sends a byte) and every one that ends can be counted. An `ssh` put first on
// PATH runs the real client with no configuration file (`-F /dev/null`) and a
// private known_hosts file, so that nothing of the user's ~/.ssh or of
// /etc/ssh/ssh_config is read or written, and logs the arguments of each run.
// On the server side the account's own home is not read either.
// A bare repository behind it serves as a data directory's remote
// (`set_up_data_dir`). The server is stopped, PATH restored and the folder
// removed when the object goes. Header-only, and free of gtest so that the
// benchmark shares it; setup failures throw std::runtime_error.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "git_fixtures.h"
#include "temp_home.h"

extern char** environ;

namespace penlore::testing {

class PrivateSshd {
 public:
  // OpenSSH's server program, when it is installed (package openssh-server).
  // sshd runs itself again for each connection, so the path is absolute.
  static std::optional<std::filesystem::path> find_sshd() {
    for (const char* candidate : {"/usr/sbin/sshd", "/usr/local/sbin/sshd"}) {
      if (::access(candidate, X_OK) == 0) return std::filesystem::path(candidate);
    }
    const std::string found = shell_output("command -v sshd 2>/dev/null");
    if (!found.empty() && found.front() == '/') return std::filesystem::path(found);
    return std::nullopt;
  }

  PrivateSshd() {
    const std::optional<std::filesystem::path> sshd = find_sshd();
    if (!sshd) throw std::runtime_error("sshd is not installed");
    const std::string real_ssh = shell_output("command -v ssh 2>/dev/null");
    if (real_ssh.empty()) throw std::runtime_error("ssh is not installed");
    dir_ = make_temp_dir("penlore-sshd");
    for (const char* name : {"host_key", "client_key"}) {
      const std::string command = "ssh-keygen -q -t ed25519 -N '' -C " + std::string(name) + " -f " +
                                  sh_quote((dir_ / name).string()) + " </dev/null >/dev/null 2>&1";
      if (run_shell(command) != 0) throw std::runtime_error("failed: " + command);
    }
    std::filesystem::copy_file(dir_ / "client_key.pub", dir_ / "authorized_keys");
    // As root, sshd wants the folder that its unprivileged half is shut in
    // (made by the service's start otherwise).
    if (::geteuid() == 0) {
      std::error_code ec;
      std::filesystem::create_directories("/run/sshd", ec);
    }

    const std::filesystem::path bin = dir_ / "bin";
    write_file(bin / "ssh", "#!/bin/sh\nprintf '%s\\n' \"$*\" >>" + sh_quote(ssh_runs_log().string()) +
                                "\nexec " + sh_quote(real_ssh) + " -F /dev/null -o " +
                                sh_quote("UserKnownHostsFile=" + (dir_ / "known_hosts").string()) +
                                " \"$@\"\n");
    ::chmod((bin / "ssh").c_str(), 0755);
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    setenv("PATH", (bin.string() + ":" + saved_path_.value_or("/usr/bin:/bin")).c_str(), 1);

    // A port found free may be taken before sshd binds it: then another.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start(*sshd);
    if (pid_ <= 0) {
      const std::string why = "sshd did not start: " + read_file(log());
      clean_up();
      throw std::runtime_error(why);
    }
  }

  ~PrivateSshd() { clean_up(); }

  PrivateSshd(const PrivateSshd&) = delete;
  PrivateSshd& operator=(const PrivateSshd&) = delete;

  int port() const { return port_; }
  // The private key sshd lets in.
  std::filesystem::path client_key() const { return dir_ / "client_key"; }
  std::filesystem::path log() const { return dir_ / "sshd.log"; }

  // The ssh:// address of `repo` on this server, as the user this process
  // runs as; through `port` when a relay on 127.0.0.1 stands before it.
  std::string url(const std::filesystem::path& repo, std::optional<int> port = std::nullopt) const {
    const passwd* user = ::getpwuid(::geteuid());
    return "ssh://" + std::string(user ? user->pw_name : "root") + "@127.0.0.1:" +
           std::to_string(port.value_or(port_)) + repo.string();
  }

  // TCP connections sshd has taken so far. Exact as soon as a client has
  // seen anything of the server: sshd writes the line before its greeting.
  size_t connections() const { return count_lines("Connection from "); }

  // Waits until sshd has logged the end of every connection it took (the
  // client left, or the connection broke); false once `limit` has passed.
  bool wait_until_all_closed(std::chrono::milliseconds limit = std::chrono::minutes(1)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      std::set<std::string> open;
      std::istringstream in(read_file(log()));
      for (std::string line; std::getline(in, line);) {
        if (line.find("Connection from ") != std::string::npos) {
          open.insert(client_port(line));
        } else if (line.find("Disconnected from ") != std::string::npos ||
                   line.find("Connection closed by ") != std::string::npos ||
                   line.find("Connection reset by ") != std::string::npos) {
          open.erase(client_port(line));
        }
      }
      if (open.empty()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
    }
  }

  // The arguments of every ssh started so far, one line a run.
  std::vector<std::string> ssh_runs() const {
    std::vector<std::string> runs;
    std::istringstream in(read_file(ssh_runs_log()));
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }

  // Makes `origin` an empty bare repository on this server and `root` a
  // Penlore data directory whose remote it is (through `port`, as `url`): a
  // git repository with "origin" set, config.toml naming the remote, the
  // branch main and the client key, and one note not yet committed.
  void set_up_data_dir(const std::filesystem::path& root, const std::filesystem::path& origin,
                       std::optional<int> port = std::nullopt) const {
    const std::string url = this->url(origin, port);
    for (const std::string& command :
         {"git init -q --bare -b main " + sh_quote(origin.string()), "git init -q -b main " + sh_quote(root.string()),
          "git -C " + sh_quote(root.string()) + " remote add origin " + sh_quote(url)}) {
      if (run_shell(command) != 0) throw std::runtime_error("failed: " + command);
    }
    write_file(root / "notes/manual/a.md", "# A\n\ntext\n");
    write_file(root / ".metadata/config.toml", "lang = \"en\"\n\n[git]\nremote = \"" + url +
                                                   "\"\nbranch = \"main\"\nssh_key_path = \"" +
                                                   client_key().string() + "\"\n");
  }

 private:
  // Stops sshd, puts PATH back and removes the folder.
  void clean_up() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path ssh_runs_log() const { return dir_ / "ssh-runs.log"; }

  // The client's port that a log line names ("… 127.0.0.1 port 41234 …"):
  // the first port a line names is the client's.
  static std::string client_port(const std::string& line) {
    const size_t at = line.find(" port ");
    if (at == std::string::npos) return "";
    const size_t digits = at + 6;
    size_t end = digits;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    return line.substr(digits, end - digits);
  }

  size_t count_lines(const std::string& marker) const {
    const std::string text = read_file(log());
    size_t count = 0;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) ++count;
    return count;
  }

  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) ::close(fd);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
  }

  // Starts sshd in the foreground on a free port and waits until it listens
  // (pid_ set) or has exited (pid_ left at 0).
  void start(const std::filesystem::path& sshd) {
    port_ = free_port();
    const std::string d = dir_.string();
    write_file(dir_ / "sshd_config",
               "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " + d +
                   "/host_key\nPidFile none\nAuthorizedKeysFile " + d +
                   "/authorized_keys\nAuthenticationMethods publickey\nPasswordAuthentication no\n"
                   "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                   "PermitRootLogin prohibit-password\nLogLevel VERBOSE\nMaxStartups 100\nMaxSessions 50\n"
                   // The server side's shell and git get a home of their
                   // own: the account's start-up files (a .bashrc that
                   // starts tools of its own costs seconds a connection)
                   // and git configuration are not read.
                   "SetEnv HOME=" + d + "/server-home\n");
    std::filesystem::create_directories(dir_ / "server-home");
    write_file(log(), "");
    const std::string program = sshd.string();
    const std::string config = d + "/sshd_config";
    const std::string log_file = log().string();
    std::vector<const char*> argv = {program.c_str(), "-D", "-f", config.c_str(), "-E", log_file.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()),
                               environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run " + program);
    for (int i = 0; i < 6000; ++i) {
      if (read_file(log()).find("Server listening on ") != std::string::npos) {
        pid_ = pid;
        return;
      }
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  std::filesystem::path dir_;
  std::optional<std::string> saved_path_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace penlore::testing
