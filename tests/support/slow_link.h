// Test support: a slow uplink. A TCP relay on 127.0.0.1 that carries what a
// client sends to a server at a fixed number of bytes a second and what the
// server answers at once, as a connection with a narrow uplink does.
//
// The relay takes from the client no more than it has passed on: its
// receive buffer is made small, so that the client's kernel holds the rest
// unsent, as it holds what a slow link has not carried yet. Each connection
// it takes is relayed on a thread of its own to the server's port. Header
// only and free of gtest; setup failures throw std::runtime_error. The
// destructor ends every connection and joins the threads.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace penlore::testing {

class SlowLink {
 public:
  SlowLink(int server_port, size_t bytes_per_second) : server_port_(server_port), rate_(bytes_per_second) {
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    stop_read_ = stop[0];
    stop_write_ = stop[1];
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Taken over by the accepted connections; the kernel doubles it.
    const int receive_buffer = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close_all();
      throw std::runtime_error("the slow link cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~SlowLink() {
    const char byte = 0;
    (void)!::write(stop_write_, &byte, 1);
    acceptor_.join();
    std::vector<std::thread> relays;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      relays.swap(relays_);
    }
    for (std::thread& relay : relays) relay.join();
    close_all();
  }

  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;

  int port() const { return port_; }
  // Bytes carried from clients to the server so far.
  size_t carried_up() const { return carried_up_.load(); }

 private:
  using Clock = std::chrono::steady_clock;

  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  void close_all() {
    for (int fd : {listener_, stop_read_, stop_write_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (!fds[0].revents) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = loopback(server_port_);
      if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      relays_.emplace_back([this, client, server] { relay(client, server); });
    }
  }

  static bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Up from the client at the link's rate, down from the server as it
  // comes, until both sides have closed or the link is taken down.
  void relay(int client, int server) {
    // The bytes the link may carry now: what the rate gave since the last
    // look, at most a tenth of a second's worth.
    const double burst = std::max<double>(1024.0, static_cast<double>(rate_) / 10.0);
    double allowance = 0;
    Clock::time_point last = Clock::now();
    bool up_open = true;
    bool down_open = true;
    char buffer[65536];
    while (up_open || down_open) {
      const Clock::time_point now = Clock::now();
      allowance = std::min(burst, allowance + std::chrono::duration<double>(now - last).count() * rate_);
      last = now;
      const bool may_send = allowance >= 1.0;
      pollfd fds[3] = {{client, static_cast<short>(up_open && may_send ? POLLIN : 0), 0},
                       {server, static_cast<short>(down_open ? POLLIN : 0), 0},
                       {stop_read_, POLLIN, 0}};
      // Without allowance, the time until a kilobyte's worth is due.
      const int wait_ms = may_send ? -1 : std::max(1, static_cast<int>(1024.0 * 1000.0 / rate_));
      if (::poll(fds, 3, wait_ms) < 0) continue;
      if (fds[2].revents) break;
      if (fds[0].revents && up_open && may_send) {
        const ssize_t n = ::read(client, buffer, std::min(sizeof buffer, static_cast<size_t>(allowance)));
        if (n > 0 && write_all(server, buffer, static_cast<size_t>(n))) {
          allowance -= static_cast<double>(n);
          carried_up_ += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
          up_open = false;
          ::shutdown(server, SHUT_WR);
        }
      }
      if (fds[1].revents && down_open) {
        const ssize_t n = ::read(server, buffer, sizeof buffer);
        if (n > 0 ? !write_all(client, buffer, static_cast<size_t>(n)) : n == 0 || errno != EINTR) {
          down_open = false;
          ::shutdown(client, SHUT_WR);
        }
      }
    }
    ::close(client);
    ::close(server);
  }

  int server_port_;
  double rate_;
  int port_ = 0;
  int listener_ = -1;
  int stop_read_ = -1;
  int stop_write_ = -1;
  std::atomic<size_t> carried_up_{0};
  std::mutex mutex_;
  std::thread acceptor_;
  std::vector<std::thread> relays_;
};

}  // namespace penlore::testing
