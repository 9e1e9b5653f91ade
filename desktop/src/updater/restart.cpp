/*
 * Remembers the executable and arguments the process started with, and later replaces the process
 * with that program through execv. The identity sits in one static object without a lock, so it
 * must be stored before other threads read it.
 */
#include "updater/restart.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "lib/thread_guard.h"

namespace penlore {

namespace {

ProgramIdentity& saved_identity() {
  static ProgramIdentity identity;
  return identity;
}

}  // namespace

ProgramIdentity capture_program_identity(int argc, char** argv) {
  ProgramIdentity identity;
  std::error_code ec;
  identity.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Used when the link cannot be read. If this fails too the path is left empty, which
  // restart_program refuses.
  if (ec && argc > 0) identity.executable = std::filesystem::weakly_canonical(argv[0], ec);
  identity.arguments.assign(argv, argv + argc);
  return identity;
}

void remember_program_identity(ProgramIdentity identity) { saved_identity() = std::move(identity); }

const ProgramIdentity& program_identity() { return saved_identity(); }

Status restart_program(const ProgramIdentity& identity, std::chrono::milliseconds git_wait) {
  if (identity.executable.empty()) return make_error("restart failed: the program's path is not known");
  if (!wait_for_background_work(git_wait)) {
    spdlog::warn("restart: background work still running after {} ms; restarting anyway", git_wait.count());
  }
  std::vector<std::string> arguments = identity.arguments;
  if (arguments.empty()) arguments.push_back(identity.executable.string());
  std::vector<char*> argv;
  // These pointers refer into `arguments`, which must stay unchanged until execv; the null added
  // below ends the list.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A successful execv discards this process's memory, and buffered log lines with it.
  if (auto logger = spdlog::default_logger()) logger->flush();
  ::execv(identity.executable.c_str(), argv.data());
  return make_error(fmt::format("restart failed: {}", std::strerror(errno)));
}

}  // namespace penlore
