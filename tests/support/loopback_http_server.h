// Test support: a small HTTP/1.1 server on 127.0.0.1, started by a test.
//
// It answers each connection with the canned response of the request
// target ("/path", or the full address when the client speaks to it as a
// proxy), then closes the connection; unknown targets get 404. Everything is
// bounded: the server thread waits at most `kIdleLimit` for the next client
// and stops when the server object is destroyed. Header-only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace penlore::testing {

// What the server sends for one target: a status line and headers as raw
// text, then a body, written in pieces so that large bodies cost no memory.
struct CannedResponse {
  std::string head;  // "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" (no blank line)
  std::string body;
  // The body repeated this many times (for very large bodies).
  std::uint64_t repeat = 1;
};

inline CannedResponse http_response(int status, const std::string& reason, const std::string& headers,
                                    const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers, body, 1};
}

class LoopbackHttpServer {
 public:
  static constexpr int kIdleLimitMs = 20000;

  explicit LoopbackHttpServer(std::map<std::string, CannedResponse> routes) : routes_(std::move(routes)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::pipe2(stop_pipe_, O_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackHttpServer() {
    ::write(stop_pipe_[1], "x", 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }

  // The request targets received so far, in order.
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, kIdleLimitMs) <= 0 || (fds[1].revents & POLLIN)) return;
      int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd pfd{client, POLLIN, 0};
      if (::poll(&pfd, 1, 5000) <= 0) return;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ') + 1;
    const std::string target = request.substr(start, request.find(' ', start) - start);
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(target);
    }
    auto it = routes_.find(target);
    const CannedResponse response =
        it != routes_.end() ? it->second : http_response(404, "Not Found", "Content-Length: 0\r\n", "");
    if (!send_all(client, response.head + "Connection: close\r\n\r\n")) return;
    for (std::uint64_t i = 0; i < response.repeat; ++i) {
      if (!send_all(client, response.body)) return;
    }
  }

  // False once the client has gone (it may stop reading on purpose).
  static bool send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  std::map<std::string, CannedResponse> routes_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

}  // namespace penlore::testing
