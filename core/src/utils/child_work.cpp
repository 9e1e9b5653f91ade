#include "utils/child_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/unique_dir.h"
#include "utils/unique_fd.h"

namespace penlore {
namespace {

// The whole of a small /proc file, read relative to the open /proc folder.
std::optional<std::string> read_proc_file(int proc_fd, const std::string& relative) {
  UniqueFd fd(::openat(proc_fd, relative.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

std::optional<uint64_t> to_u64(std::string_view word) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

struct StatFields {
  pid_t parent = 0;
  pid_t group = 0;
  uint64_t start = 0;
  uint64_t cpu_ticks = 0;
};

// /proc/<pid>/stat: the command name, in parentheses, may hold blanks and
// parentheses of its own, so the fields are counted from the last ')'.
std::optional<StatFields> parse_stat(std::string_view text) {
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> fields;  // fields[0] is the state, field 3
  std::string_view rest = text.substr(close + 1);
  while (!rest.empty()) {
    const size_t begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  // ppid is field 4, pgrp field 5, utime to cstime fields 14 to 17,
  // starttime field 22.
  if (fields.size() < 20) return std::nullopt;
  auto parent = to_u64(fields[1]);
  auto group = to_u64(fields[2]);
  auto start = to_u64(fields[19]);
  if (!parent || !group || !start) return std::nullopt;
  StatFields stat{static_cast<pid_t>(*parent), static_cast<pid_t>(*group), *start, 0};
  for (size_t i = 11; i <= 14; ++i) {
    // cutime and cstime are signed in the kernel's format; never negative.
    if (auto ticks = to_u64(fields[i])) stat.cpu_ticks += *ticks;
  }
  return stat;
}

uint64_t parse_io_bytes(std::string_view text) {
  uint64_t total = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    if (key != "rchar" && key != "wchar" && key != "read_bytes" && key != "write_bytes") continue;
    std::string_view value = line.substr(colon + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    if (auto bytes = to_u64(value)) total += *bytes;
  }
  return total;
}

uint64_t grown(uint64_t before, uint64_t after) { return after > before ? after - before : 0; }

// The inodes of the sockets that `pid` holds open.
std::vector<uint64_t> socket_inodes(pid_t pid) {
  std::vector<uint64_t> inodes;
  UniqueDir fds(::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str()));
  if (!fds) return inodes;
  constexpr std::string_view kSocket = "socket:[";
  while (const dirent* entry = ::readdir(fds.get())) {
    char target[64];
    const ssize_t n = ::readlinkat(::dirfd(fds.get()), entry->d_name, target, sizeof target);
    if (n <= 0) continue;
    const std::string_view link(target, static_cast<size_t>(n));
    if (!link.starts_with(kSocket) || !link.ends_with(']')) continue;
    const std::string_view digits = link.substr(kSocket.size(), link.size() - kSocket.size() - 1);
    if (auto inode = to_u64(digits)) inodes.push_back(*inode);
  }
  return inodes;
}

// What each TCP connection of a /proc/net/tcp or tcp6 table still holds to
// send (its tx_queue: written, not yet taken by the peer), by the socket's
// inode. A listening socket's figure is its backlog, and is left out.
void read_send_queues(std::string_view table, std::map<uint64_t, uint64_t>& queued) {
  constexpr std::string_view kListening = "0A";
  bool header = true;
  while (!table.empty()) {
    const size_t end = std::min(table.find('\n'), table.size());
    std::string_view line = table.substr(0, end);
    table.remove_prefix(std::min(end + 1, table.size()));
    if (std::exchange(header, false)) continue;
    // sl local_address rem_address st tx_queue:rx_queue tr:when retrnsmt
    // uid timeout inode
    std::string_view fields[10];
    size_t count = 0;
    while (count < 10) {
      const size_t begin = line.find_first_not_of(' ');
      if (begin == std::string_view::npos) break;
      line.remove_prefix(begin);
      const size_t stop = std::min(line.find(' '), line.size());
      fields[count++] = line.substr(0, stop);
      line.remove_prefix(stop);
    }
    if (count < 10 || fields[3] == kListening) continue;
    const std::string_view tx = fields[4].substr(0, fields[4].find(':'));
    uint64_t bytes = 0;
    auto [tx_end, tx_ec] = std::from_chars(tx.data(), tx.data() + tx.size(), bytes, 16);
    const auto inode = to_u64(fields[9]);
    if (tx_ec != std::errc() || tx_end != tx.data() + tx.size() || !inode || *inode == 0) continue;
    queued[*inode] = bytes;
  }
}

}  // namespace

ChildWorkReading read_child_work(pid_t child, const std::vector<pid_t>& outside_workers) {
  ChildWorkReading reading;
  UniqueDir proc(::opendir("/proc"));
  if (!proc) return reading;
  const int proc_fd = ::dirfd(proc.get());
  std::map<pid_t, StatFields> processes;
  while (const dirent* entry = ::readdir(proc.get())) {
    auto pid = to_u64(entry->d_name);
    if (!pid) continue;
    auto stat_text = read_proc_file(proc_fd, std::string(entry->d_name) + "/stat");
    if (!stat_text) continue;
    if (auto stat = parse_stat(*stat_text)) processes[static_cast<pid_t>(*pid)] = *stat;
  }
  std::multimap<pid_t, pid_t> children;
  std::vector<pid_t> members;
  std::set<pid_t> taken;
  auto take = [&](pid_t pid) {
    if (processes.contains(pid) && taken.insert(pid).second) members.push_back(pid);
  };
  for (const auto& [pid, stat] : processes) {
    children.emplace(stat.parent, pid);
    if (pid == child || stat.group == child) take(pid);
  }
  for (pid_t worker : outside_workers) take(worker);
  // The descendants that left the group, and those of the outside workers.
  for (size_t i = 0; i < members.size(); ++i) {
    auto [begin, end] = children.equal_range(members[i]);
    for (auto it = begin; it != end; ++it) take(it->second);
  }
  std::map<pid_t, std::vector<uint64_t>> sockets;
  for (pid_t pid : members) {
    if (auto inodes = socket_inodes(pid); !inodes.empty()) sockets[pid] = std::move(inodes);
  }
  // The tables are read only when a process holds a socket, from the
  // child's own network namespace.
  std::map<uint64_t, uint64_t> queued;
  if (!sockets.empty()) {
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
      if (auto text = read_proc_file(proc_fd, std::to_string(child) + table)) {
        read_send_queues(*text, queued);
      }
    }
  }
  for (pid_t pid : members) {
    const StatFields& stat = processes[pid];
    ProcessWork work{stat.cpu_ticks, 0};
    if (auto io_text = read_proc_file(proc_fd, std::to_string(pid) + "/io")) {
      uint64_t unsent = 0;
      if (auto held = sockets.find(pid); held != sockets.end()) {
        for (uint64_t inode : held->second) {
          if (auto found = queued.find(inode); found != queued.end()) unsent += found->second;
        }
      }
      // A connection handed down from a parent may hold more than this
      // process wrote.
      work.io_bytes = grown(unsent, parse_io_bytes(*io_text));
    }
    reading[{pid, stat.start}] = work;
  }
  return reading;
}

ProcessWork work_between(const ChildWorkReading& before, const ChildWorkReading& after) {
  ProcessWork work;
  for (const auto& [process, now] : after) {
    auto earlier = before.find(process);
    const ProcessWork then = earlier == before.end() ? ProcessWork{} : earlier->second;
    work.cpu_ticks += grown(then.cpu_ticks, now.cpu_ticks);
    work.io_bytes += grown(then.io_bytes, now.io_bytes);
  }
  return work;
}

}  // namespace penlore
