// Test support: an HTTPS server on 127.0.0.1 (`openssl s_server -HTTP`)
// with a certificate authority made for the test.
//
// Each served file holds the whole response, status line and headers
// included, so a test can answer with any status, header or redirect. The
// authority, its key and the server's certificate (for the address
// 127.0.0.1) are made in a temporary folder when the server starts; nothing
// is taken from the machine's trust store. The server is stopped and the
// folder removed when the object goes. Header-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "temp_home.h"

namespace penlore::testing {

class TlsFileServer {
 public:
  TlsFileServer() {
    dir_ = make_temp_dir("penlore-tls");
    std::filesystem::create_directories(dir_ / "www");
    const std::string d = dir_.string();
    const std::string make_certificates =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj '/CN=Penlore Test CA' && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=127.0.0.1' && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile server.ext";
    if (run_shell("(" + make_certificates + ") >/dev/null 2>&1") != 0) {
      throw std::runtime_error("could not make the test certificates");
    }
    start();
  }

  ~TlsFileServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_fd_ >= 0) ::close(output_fd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  TlsFileServer(const TlsFileServer&) = delete;
  TlsFileServer& operator=(const TlsFileServer&) = delete;

  // The authority that signed the server's certificate (PEM).
  std::filesystem::path ca_file() const { return dir_ / "ca.pem"; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  // Serves `path` ("/latest.json") with the given response.
  void serve_raw(const std::string& path, const std::string& response) { write_file(dir_ / "www" / path.substr(1), response); }
  void serve(const std::string& path, const std::string& body, const std::string& headers = "") {
    serve_raw(path, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" +
                        body);
  }

 private:
  void start() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string www = (dir_ / "www").string();
    const std::string cert = (dir_ / "server.pem").string();
    const std::string key = (dir_ / "server.key").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 2);
      if (::chdir(www.c_str()) != 0) ::_exit(127);
      ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert.c_str(), "-key",
               key.c_str(), "-HTTP", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The server prints "ACCEPT 127.0.0.1:<port>" once it listens.
    std::string printed;
    char buffer[256];
    auto listening = [&] {
      size_t accept = printed.find("ACCEPT");
      return accept != std::string::npos && printed.find('\n', accept) != std::string::npos;
    };
    while (!listening()) {
      pollfd pfd{out[0], POLLIN, 0};
      if (::poll(&pfd, 1, 20000) <= 0) break;
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      printed.append(buffer, static_cast<size_t>(n));
    }
    // Kept open: the server reports each request on its output and would die
    // of a broken pipe (a few short lines per request fit the pipe's buffer).
    output_fd_ = out[0];
    const size_t accept = printed.find("ACCEPT");
    if (accept == std::string::npos) throw std::runtime_error("openssl s_server did not start: " + printed);
    const size_t colon = printed.find(':', accept);
    port_ = std::atoi(printed.c_str() + colon + 1);
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int output_fd_ = -1;
  int port_ = 0;
};

}  // namespace penlore::testing
