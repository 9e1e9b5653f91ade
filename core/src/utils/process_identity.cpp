#include "utils/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace penlore {
namespace {

struct ProcessState {
  char state = 0;
  uint64_t start = 0;
};

// /proc/<pid>/stat: "<pid> (<name>) <state> …", the start time the 22nd
// field; the name may hold blanks and parentheses, so fields are counted
// from its last ')'.
bool read_state(long pid, ProcessState& out) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!file || !std::getline(file, text)) return false;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int index = 3; fields >> field; ++index) {
    if (index == 3) out.state = field.empty() ? 0 : field[0];
    if (index == 22) {
      out.start = std::stoull(field);
      return true;
    }
  }
  return false;
}

}  // namespace

ProcessIdentity this_process() {
  ProcessIdentity self{static_cast<long>(::getpid()), 0};
  ProcessState state;
  if (read_state(self.pid, state)) self.start = state.start;
  return self;
}

bool is_running(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  ProcessState state;
  if (read_state(process.pid, state)) {
    if (state.state == 'Z' || state.state == 'X') return false;
    return process.start == 0 || state.start == process.start;
  }
  return ::kill(static_cast<pid_t>(process.pid), 0) == 0 || errno == EPERM;
}

}  // namespace penlore
