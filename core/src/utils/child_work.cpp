#include "utils/child_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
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
  char buffer[1024];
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

}  // namespace

ChildWorkReading read_child_work(pid_t child) {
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
  for (const auto& [pid, stat] : processes) {
    children.emplace(stat.parent, pid);
    if (pid == child || stat.group == child) members.push_back(pid);
  }
  // The descendants that left the group.
  for (size_t i = 0; i < members.size(); ++i) {
    auto [begin, end] = children.equal_range(members[i]);
    for (auto it = begin; it != end; ++it) {
      if (it->second != child && processes[it->second].group != child) members.push_back(it->second);
    }
  }
  for (pid_t pid : members) {
    const StatFields& stat = processes[pid];
    ProcessWork work{stat.cpu_ticks, 0};
    if (auto io_text = read_proc_file(proc_fd, std::to_string(pid) + "/io")) {
      work.io_bytes = parse_io_bytes(*io_text);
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
