/*
 * Writes a new program file beside the current executable and swaps it in by rename. A caller
 * creates the staged file, appends the pieces, takes the digest, verifies it and only then
 * installs. The object owns the staged name and its descriptor together, and its destructor
 * removes a file that never took its place. Once the swap is done, a failed folder flush or trial
 * start makes install rename the previous file back.
 */
#include "updater/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "utils/process.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

std::string os_error() { return std::strerror(errno); }

// Flushing a file does not make its directory entry durable; a rename needs the folder flushed as
// well.
Status fsync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    return make_error(fmt::format("Cannot flush the folder {}: {}", folder.string(), os_error()));
  }
  return ok_status();
}

// The old file stays reachable as `previous`: by a second name for the same
// file where the file system allows it (the executable's path never goes
// missing), else by moving it aside just before the new file takes its place.
enum class KeptAs { linked, moved };

Result<KeptAs> keep_previous(const fs::path& executable, const fs::path& previous) {
  // link fails when the target name exists, so the copy kept by the last update goes first. ENOENT
  // is the ordinary case of a first update.
  if (::unlink(previous.c_str()) != 0 && errno != ENOENT) {
    return make_error(fmt::format("Cannot remove the old {}: {}", previous.string(), os_error()));
  }
  // After a link, renaming over the executable replaces only that name, and the old file lives on
  // under `previous`. The caller needs to know which way was taken, to undo a failed swap.
  if (::link(executable.c_str(), previous.c_str()) == 0) return KeptAs::linked;
  if (::rename(executable.c_str(), previous.c_str()) == 0) return KeptAs::moved;
  return make_error(fmt::format("Cannot keep the running version as {}: {}", previous.string(), os_error()));
}

// Empty when the file ran and answered; otherwise why it did not.
std::string start_failure(const fs::path& executable, std::chrono::milliseconds limit) {
  auto run = run_process(ProcessSpec{executable.string(), {"--version"}, {}, {}}, limit);
  if (!run) return run.error();
  if (run->timed_out) return "no answer to --version in time";
  if (run->exit_code != 0) return fmt::format("--version ended with status {}", run->exit_code);
  return {};
}

}  // namespace

Status check_replaceable(const fs::path& executable) {
  const std::string path = executable.string();
  const std::string managed = fmt::format(
      "Penlore at {} belongs to the system's package manager; update it through the package manager", path);
  // The closing slash matters: "/usr/bin/app" is refused here, "/usrlocal/app" is not.
  if (path.starts_with("/usr/")) return make_error(managed);
  struct stat st {};
  if (::stat(executable.c_str(), &st) != 0) return make_error(fmt::format("Cannot read {}: {}", path, os_error()));
  if (!S_ISREG(st.st_mode)) return make_error(fmt::format("{} is not a regular file", path));
  if (st.st_uid != ::geteuid()) return make_error(managed);
  return ok_status();
}

fs::path previous_executable_path(const fs::path& executable) {
  // += extends the file name itself: "/opt/app" becomes "/opt/app.previous", where / would name a
  // file inside it.
  fs::path previous = executable;
  previous += ".previous";
  return previous;
}

Result<StagedExecutable> StagedExecutable::create(const fs::path& executable) {
  // For "/opt/app" and process 4242 this is "/opt/.app.update-4242".
  fs::path staged = executable.parent_path() /
                    fmt::format(".{}.update-{}", executable.filename().string(), ::getpid());
  // A file left by an earlier run of this same process id is ours to replace.
  (void)::unlink(staged.c_str());
  // O_EXCL fails if the name exists again after the unlink, so the descriptor belongs to a newly
  // created file. Mode 0600 leaves it not executable until install changes it.
  UniqueFd fd(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return make_error(fmt::format("Cannot write the update beside {}: {}", executable.string(), os_error()));
  }
  return StagedExecutable(executable, std::move(staged), std::move(fd));
}

StagedExecutable::StagedExecutable(fs::path executable, fs::path staged, UniqueFd fd)
    : executable_(std::move(executable)), staged_(std::move(staged)), fd_(std::move(fd)) {}

// The source is marked as installed so that its destructor does not delete the file that now
// belongs to the new object.
StagedExecutable::StagedExecutable(StagedExecutable&& other) noexcept
    : executable_(std::move(other.executable_)),
      staged_(std::move(other.staged_)),
      fd_(std::move(other.fd_)),
      hash_(std::move(other.hash_)),
      installed_(std::exchange(other.installed_, true)) {}

StagedExecutable::~StagedExecutable() {
  if (!installed_ && !staged_.empty()) (void)::unlink(staged_.c_str());
}

Status StagedExecutable::append(std::string_view bytes) {
  // Hashed before the loop, which shrinks `bytes` as it writes. After a failed write the digest
  // covers more than the file holds, so the object should then be dropped.
  hash_.update(bytes.data(), bytes.size());
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(fmt::format("Cannot write the update to {}: {}", staged_.string(), os_error()));
    // write may take only part of a piece: 5000 of 8192 bytes leaves 3192 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status StagedExecutable::install(std::chrono::milliseconds start_limit) {
  const fs::path folder = executable_.parent_path();
  // The content is flushed before any rename, so that after a crash the executable's path does not
  // name a file whose data never reached the disk.
  if (::fchmod(fd_.get(), 0755) != 0 || ::fsync(fd_.get()) != 0) {
    return make_error(fmt::format("Cannot finish writing {}: {}", staged_.string(), os_error()));
  }
  // Linux refuses to execute a file that is still open for writing, so the trial start below needs
  // this closed.
  fd_.reset();

  const fs::path previous = previous_executable_path(executable_);
  auto kept = keep_previous(executable_, previous);
  if (!kept) return kept.err();
  if (::rename(staged_.c_str(), executable_.c_str()) != 0) {
    // Saved now because the rename back may overwrite errno.
    std::string why = os_error();
    // Only a moved file leaves the executable's path empty; after a link it still names the old
    // file.
    if (*kept == KeptAs::moved) (void)::rename(previous.c_str(), executable_.c_str());
    return make_error(fmt::format("Cannot put the update in place of {}: {}", executable_.string(), why));
  }
  // The staged name is gone after the rename, so the destructor has nothing to remove, even if the
  // swap is undone below.
  installed_ = true;

  // A rename that may not survive a crash is not an update: it is undone
  // like a new file that does not start.
  std::string failure;
  if (Status flushed = fsync_folder(folder); !flushed) {
    failure = flushed.error();
  } else {
    failure = start_failure(executable_, start_limit);
  }
  if (failure.empty()) return ok_status();
  // This replaces the new file and uses up the ".previous" name in the same step.
  if (::rename(previous.c_str(), executable_.c_str()) != 0) {
    return make_error(fmt::format("The new version did not start ({}), and the previous version could not be "
                                  "put back from {}: {}",
                                  failure, previous.string(), os_error()));
  }
  (void)fsync_folder(folder);
  return make_error(fmt::format("The new version did not start ({}); the previous version was put back", failure));
}

}  // namespace penlore
