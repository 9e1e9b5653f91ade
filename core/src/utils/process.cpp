#include "utils/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "utils/child_environment.h"
#include "utils/child_work.h"
#include "utils/unique_fd.h"

namespace penlore {
namespace {

using Clock = std::chrono::steady_clock;

Error os_error(int code) { return make_error(std::generic_category().message(code)); }

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// The children's environment (the start-up snapshot with the overlay) with
// `overrides` put in place. The entries point into `base` and `added`, which
// must outlive the start of the child.
std::vector<char*> child_envp(const std::vector<std::string>& base,
                              const std::vector<std::pair<std::string, std::string>>& overrides,
                              std::vector<std::string>& added) {
  std::vector<char*> envp;
  envp.reserve(base.size() + overrides.size() + 1);
  for (const auto& entry : base) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                [&](const auto& o) { return o.first == name; });
    // posix_spawn takes `char* const[]` but never writes through it.
    if (!replaced) envp.push_back(const_cast<char*>(entry.c_str()));
  }
  added.reserve(overrides.size());
  for (const auto& [name, value] : overrides) added.push_back(name + "=" + value);
  for (auto& entry : added) envp.push_back(entry.data());
  envp.push_back(nullptr);
  return envp;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& item : items) out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

// Signals whose disposition the child must not inherit: an ignored SIGPIPE
// in this process would otherwise stay ignored in git and ssh.
void reset_child_signals(posix_spawnattr_t* attr) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2,
                  SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&defaults, sig);
  }
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setsigmask(attr, &empty);
  posix_spawnattr_setpgroup(attr, 0);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                     POSIX_SPAWN_SETSIGMASK);
}

// Reaps the child and puts how it ended in `output`.
void reap(pid_t pid, ProcessOutput& output) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
    output.exit_code = 128 + output.signal;
  }
}

// Kills the child's whole process group and reaps the child. The child has
// not been reaped before this, so its id still names the group.
void kill_group(pid_t pid) {
  killpg(pid, SIGKILL);
  ProcessOutput ignored;
  reap(pid, ignored);
}

struct Stream {
  UniqueFd fd;
  std::string* sink;
};

// When a run ends for want of time: a fixed time after its start, or, for a
// run that may last while it works, once it has gone the quiet limit without
// output and without enough work in its process group.
class RunLimit {
 public:
  RunLimit(std::chrono::milliseconds limit, bool while_working, ProcessClock clock)
      : limit_(limit), while_working_(while_working), clock_(clock), counted_from_(clock()) {
    if (!while_working_) return;
    next_reading_ = counted_from_ + reading_interval();
    // At least one tick and one byte, so that a process that does nothing
    // never passes for one that works.
    const long ticks_per_second = std::max(1L, ::sysconf(_SC_CLK_TCK));
    const long long quiet_ms = limit_.count();
    floor_.cpu_ticks = static_cast<uint64_t>(
        std::max(1LL, quiet_ms * ticks_per_second / (1000LL * kCpuShareDivisor)));
    floor_.io_bytes = static_cast<uint64_t>(std::max(1LL, quiet_ms * kBytesPerSecond / 1000LL));
  }

  // The child wrote output: as much work as there is.
  void saw_output() {
    if (while_working_) counted_from_ = clock_();
  }

  // True when the run is out of time. For a run that may last while it
  // works, the process group is read at most every reading interval, and a
  // run is found out of time only just after a reading showed too little
  // work since the last work seen.
  bool out_of_time(pid_t child, const std::vector<pid_t>& outside_workers) {
    if (!while_working_) return expired();
    const auto now = clock_();
    if (now < next_reading_) return false;
    next_reading_ = now + reading_interval();
    ChildWorkReading reading = read_child_work(child, outside_workers);
    const ProcessWork work = work_between(baseline_, reading);
    if (work.cpu_ticks >= floor_.cpu_ticks || work.io_bytes >= floor_.io_bytes) {
      counted_from_ = now;
      baseline_ = std::move(reading);
      return false;
    }
    return expired();
  }

  // The limit has passed since the start or the last work seen, by what
  // is known now.
  bool expired() const { return clock_() - counted_from_ >= limit_; }

  // The instant the next look is due.
  Clock::time_point next_look() const {
    return while_working_ ? next_reading_ : counted_from_ + limit_;
  }

 private:
  // The floor of work over the quiet limit: 1% of one CPU, or 1 KiB a
  // second, far above what an idle ssh's keep-alives cost.
  static constexpr long long kCpuShareDivisor = 100;
  static constexpr long long kBytesPerSecond = 1024;

  // About four readings per quiet limit, and never more than a few a second.
  Clock::duration reading_interval() const {
    return std::clamp<Clock::duration>(limit_ / 4, std::chrono::milliseconds(250),
                                       std::chrono::seconds(2));
  }

  std::chrono::milliseconds limit_;
  bool while_working_;
  ProcessClock clock_;
  // The start; for a run that may last while it works, the last time work
  // was seen.
  Clock::time_point counted_from_;
  Clock::time_point next_reading_{};
  // The group's figures when work was last seen in them; empty at the start,
  // so that the first reading counts all work since then.
  ChildWorkReading baseline_;
  ProcessWork floor_;
};

// Reads what is available now: whether anything came, or the read error.
Result<bool> read_available(Stream& stream) {
  char buffer[65536];
  bool got = false;
  for (;;) {
    ssize_t n = ::read(stream.fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      stream.sink->append(buffer, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n == 0) {
      stream.fd.reset();
      return got;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return got;
    return os_error(errno);
  }
}

Result<ProcessOutput> run_child(const ProcessSpec& spec, std::chrono::milliseconds limit,
                                bool while_working, ProcessClock clock, const WorkWatch& watch) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return os_error(errno);
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return os_error(errno);
  UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  SpawnActions actions;
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), spec.cwd.c_str());
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // dup2 clears O_CLOEXEC on the child's copies only.
  posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  SpawnAttributes attributes;
  reset_child_signals(attributes.get());

  std::vector<std::string> argv_items;
  argv_items.reserve(spec.args.size() + 1);
  argv_items.push_back(spec.program);
  argv_items.insert(argv_items.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv = c_strings(argv_items);
  const auto env_base = child_environment_base();
  std::vector<std::string> env_added;
  std::vector<char*> envp = child_envp(*env_base, spec.env, env_added);

  pid_t pid = 0;
  bool search_path = spec.program.find('/') == std::string::npos;
  int rc = search_path ? posix_spawnp(&pid, spec.program.c_str(), actions.get(), attributes.get(),
                                      argv.data(), envp.data())
                       : posix_spawn(&pid, spec.program.c_str(), actions.get(), attributes.get(),
                                     argv.data(), envp.data());
  if (rc != 0) return os_error(rc);
  out_write.reset();
  err_write.reset();

  ProcessOutput output;
  Stream streams[2] = {{std::move(out_read), &output.stdout_bytes},
                       {std::move(err_read), &output.stderr_bytes}};
  for (auto& stream : streams) fcntl(stream.fd.get(), F_SETFL, O_NONBLOCK);
  // A pidfd wakes the poll the moment the child exits; kernels without it
  // fall back to looking every 100 ms.
  UniqueFd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));

  RunLimit run_limit(limit, while_working, clock);
  // Reads what the `ready` streams hold now; output counts as work.
  auto read_streams = [&](std::initializer_list<Stream*> ready) -> Status {
    for (Stream* stream : ready) {
      if (!stream || !stream->fd.valid()) continue;
      const size_t had = stream->sink->size();
      auto read = read_available(*stream);
      if (!read) return read.err();
      if (!*read) continue;
      run_limit.saw_output();
      if (stream == &streams[1] && watch.on_stderr) {
        watch.on_stderr(std::string_view(*stream->sink).substr(had));
      }
    }
    return ok_status();
  };
  bool exited = false;
  Clock::time_point drain_deadline;
  for (;;) {
    if (!exited) {
      siginfo_t info{};
      // WNOWAIT leaves the child unreaped, so its id keeps naming its
      // process group until we are done with it.
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        int error = errno;
        kill_group(pid);
        return os_error(error);
      }
      if (info.si_pid == pid) {
        exited = true;
        exit_fd.reset();
        drain_deadline = clock() + kProcessDrainAfterExit;
      }
    }
    bool streams_open = streams[0].fd.valid() || streams[1].fd.valid();
    auto now = clock();
    if (exited && (!streams_open || now >= drain_deadline)) break;
    if (!exited && run_limit.out_of_time(pid, watch.outside_workers)) {
      // Output written meanwhile and not read yet is work too: a caller
      // that was slow to look must not take it for silence.
      if (auto read = read_streams({&streams[0], &streams[1]}); !read) {
        kill_group(pid);
        return read.err();
      }
      if (run_limit.expired()) {
        kill_group(pid);
        output.timed_out = true;
        output.signal = SIGKILL;
        output.exit_code = 128 + SIGKILL;
        return output;
      }
    }

    auto wait = (exited ? drain_deadline : run_limit.next_look()) - now;
    if (!exited && !exit_fd.valid()) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(100));
    pollfd fds[3] = {};
    Stream* owners[3] = {nullptr, nullptr, nullptr};
    nfds_t count = 0;
    for (auto& stream : streams) {
      if (!stream.fd.valid()) continue;
      owners[count] = &stream;
      fds[count++] = pollfd{stream.fd.get(), POLLIN, 0};
    }
    if (!exited && exit_fd.valid()) fds[count++] = pollfd{exit_fd.get(), POLLIN, 0};
    auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    int ready = poll(fds, count, static_cast<int>(std::clamp<long long>(wait_ms, 0, 100000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      kill_group(pid);
      return os_error(error);
    }
    if (auto read = read_streams({fds[0].revents ? owners[0] : nullptr,
                                  fds[1].revents ? owners[1] : nullptr});
        !read) {
      kill_group(pid);
      return read.err();
    }
  }
  for (auto& stream : streams) stream.fd.reset();
  reap(pid, output);
  return output;
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessSpec& spec, std::chrono::milliseconds limit,
                                  ProcessClock clock) {
  return run_child(spec, limit, /*while_working=*/false, clock, WorkWatch{});
}

Result<ProcessOutput> run_process_while_working(const ProcessSpec& spec,
                                                std::chrono::milliseconds quiet_limit,
                                                ProcessClock clock, const WorkWatch& watch) {
  return run_child(spec, quiet_limit, /*while_working=*/true, clock, watch);
}

}  // namespace penlore
