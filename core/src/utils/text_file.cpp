#include "utils/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "utils/name_limit.h"
#include "utils/ordered_parallel.h"
#include "utils/unicode.h"
#include "utils/unique_fd.h"

namespace penlore {
namespace {

// Owns a file descriptor for the duration of one read or write.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close (e.g. a full disk on NFS) is reported.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

constexpr const char* kAtomicTempMarker = ".tmp-";

}  // namespace

std::string os_error_text(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

Result<std::string_view> read_file_into(const char* path, std::string& buffer, struct stat& info) {
  info = {};
  FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return make_error(os_error_text(errno));
  if (::fstat(fd.get(), &info) != 0) info = {};
  // One byte more than the size: a file read whole then ends in a single
  // read() plus the one that returns 0, and a file that grew still fits.
  const size_t expected = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096;
  if (buffer.size() < expected) buffer.resize(expected);
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) buffer.resize(buffer.size() * 2);
    ssize_t n = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  return std::string_view(buffer.data(), used);
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  std::string content;
  struct stat info;
  auto bytes = read_file_into(path.c_str(), content, info);
  if (!bytes.ok()) return bytes.err();
  content.resize(bytes->size());
  return content;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return make_error(kInvalidUtf8Message);
  return bytes;
}

Status write_whole_file(const std::filesystem::path& path, std::string_view content, mode_t mode,
                        bool force_mode) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return make_error(os_error_text(errno));
  if (force_mode && ::fchmod(fd.get(), mode) != 0) return make_error(os_error_text(errno));
  if (auto written = write_all(fd.get(), content); !written) return written;
  if (fd.close() != 0) return make_error(os_error_text(errno));
  return ok_status();
}

namespace {

// The temporary file beside `path` renamed over it; with `durable` the bytes
// and the rename reach the disk before the call returns. `written` gets the
// path of the file replaced (a link's target).
Status replace_file(const std::filesystem::path& path, std::string_view content, mode_t mode,
                    bool force_mode, bool durable, std::filesystem::path* written,
                    bool follow_link = true);

// A temporary name beside `target` that abandoned-temp clean-up knows:
// ".<name>.tmp-<pid>-<attempt>", the name cut so that the whole is at most
// `limit` bytes.
std::string temp_name_beside(const std::filesystem::path& target, unsigned attempt, size_t limit) {
  const std::string tail =
      kAtomicTempMarker + std::to_string(::getpid()) + "-" + std::to_string(attempt);
  const size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 0;
  return target.parent_path() /
         ("." + std::string(cut_name(target.filename().native(), room)) + tail);
}

// Makes a temporary entry beside `target` with `make` (false with errno
// set when it could not) under the first free name that fits the folder's
// file system; its path.
template <typename Make>
Result<std::string> make_temp_beside(const std::filesystem::path& target, const Make& make) {
  size_t limit = kCommonNameLimit;
  bool limit_asked = false;
  for (unsigned attempt = 0;;) {
    std::string temp = temp_name_beside(target, attempt, limit);
    if (make(temp)) return temp;
    if (errno == ENAMETOOLONG && !limit_asked) {
      // A file system of shorter names: the same attempt, cut to its limit.
      limit = name_limit(target.parent_path());
      limit_asked = true;
      continue;
    }
    if (errno != EEXIST || attempt >= 1000) return make_error(os_error_text(errno));
    ++attempt;
  }
}

// A file of `content` with `mode` put at `path` whole, whatever stands there
// (a link is replaced, not followed), without waiting for the disk: written
// without a name (O_TMPFILE) and given `path` once whole; where a name
// stands there already, given a temporary name first and renamed over it.
// A file system without nameless files gets the temporary name from the
// start. `made` gets the stat data of the file as it stands.
Status put_entry_file(const std::filesystem::path& path, std::string_view content, mode_t mode,
                      struct stat& made) {
  auto named_at_once = [&]() -> Status {
    Status put = replace_file(path, content, mode, /*force_mode=*/true, /*durable=*/false,
                              nullptr, /*follow_link=*/false);
    if (put && ::lstat(path.c_str(), &made) != 0) return make_error(os_error_text(errno));
    return put;
  };
  UniqueFd fd(::open(path.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd.valid()) return named_at_once();
  // The umask took what it takes from `mode` already where it takes nothing.
  if ((mode & current_umask()) != 0 && ::fchmod(fd.get(), mode) != 0) {
    return make_error(os_error_text(errno));
  }
  if (auto written = write_all(fd.get(), content); !written) return written;
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == ENOENT) return named_at_once();  // no /proc to name it by
    if (errno != EEXIST) return make_error(os_error_text(errno));
    auto named = make_temp_beside(path, [&](const std::string& temp) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!named) return named.err();
    const std::string& temp = *named;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int error_number = errno;
      ::unlink(temp.c_str());
      return make_error(os_error_text(error_number));
    }
  }
  if (::fstat(fd.get(), &made) != 0) return make_error(os_error_text(errno));
  if (fd.close() != 0) return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode, bool force_mode) {
  return replace_file(path, content, mode, force_mode, /*durable=*/true, nullptr);
}

Status PendingFlush::replace(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path written;
  Status status = replace_file(path, content, 0666, false, /*durable=*/false, &written);
  if (status) files_.push_back(std::move(written));
  return status;
}

Status PendingFlush::replace_entry(const std::filesystem::path& path, std::string_view content,
                                   mode_t mode, struct stat* made) {
  struct stat info;
  Status status = put_entry_file(path, content, mode, made ? *made : info);
  if (status) files_.push_back(path);
  return status;
}

Status PendingFlush::replace_with_link(const std::filesystem::path& path,
                                       const std::string& target) {
  auto made = make_temp_beside(
      path, [&](const std::string& temp) { return ::symlink(target.c_str(), temp.c_str()) == 0; });
  if (!made) return made.err();
  const std::string& temp = *made;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(temp.c_str());
    return make_error(os_error_text(error_number));
  }
  folders_.push_back(path.parent_path());
  return ok_status();
}

Status PendingFlush::replace_with_file(const std::filesystem::path& path,
                                      const std::filesystem::path& made) {
  if (::rename(made.c_str(), path.c_str()) == 0) {
    files_.push_back(path);
    return ok_status();
  }
  if (errno != EXDEV) return make_error(os_error_text(errno));
  struct stat info;
  if (::stat(made.c_str(), &info) != 0) return make_error(os_error_text(errno));
  auto bytes = read_file_bytes(made);
  if (!bytes) return bytes.err();
  return replace_entry(path, *bytes, info.st_mode & 07777);
}

void PendingFlush::add_written(const std::filesystem::path& path) { files_.push_back(path); }

void PendingFlush::add_folder(const std::filesystem::path& folder) { folders_.push_back(folder); }

Status PendingFlush::make_folders(const std::filesystem::path& folder) {
  struct stat info;
  if (folder.empty()) return ok_status();
  if (::stat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? ok_status() : make_error(os_error_text(EEXIST));
  }
  if (folder.has_relative_path() && folder.parent_path() != folder) {
    if (Status above = make_folders(folder.parent_path()); !above) return above;
  }
  if (::mkdir(folder.c_str(), 0777) != 0) {
    if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      return ok_status();
    }
    return make_error(os_error_text(errno));
  }
  folders_.push_back(folder.parent_path());
  return ok_status();
}

mode_t current_umask() {
  static const mode_t mask = [] {
    // "Umask:\t0022" in the process's status: reading it changes nothing.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
}

Status PendingFlush::flush() {
  std::vector<std::filesystem::path> folders = std::move(folders_);
  folders_.clear();
  for (const auto& file : files_) folders.push_back(file.parent_path());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  const std::vector<std::filesystem::path> files = std::move(files_);
  files_.clear();
  // Each file and folder is flushed alone: a flush of the whole file system
  // waited for every other program's pending writes as well (2.4 s of a
  // pull of 2,500 notes while another program wrote). The write-back of
  // every file is started first; the waits then overlap, on several
  // threads for a large batch, where the disk takes their flushes
  // together (a wait per file one after the other cost 2.2-3.3 s for
  // 10,000 notes).
  auto start_write_back = [&](size_t i) {
    UniqueFd fd(::open(files[i].c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.valid()) (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return 0;
  };
  // An error number, 0 when flushed.
  auto flush_one = [](const std::filesystem::path& path, int flags) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    // Gone since (replaced by another writer, removed): nothing of ours to keep.
    if (!fd.valid()) return 0;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
  };
  const size_t threads = files.size() < kParallelFlushFrom ? 1 : kFlushThreads;
  int failure = 0;
  auto note = [&](size_t, int error_number) {
    if (error_number != 0 && failure == 0) failure = error_number;
    return true;
  };
  for_each_ordered(files.size(), threads, files.size(), start_write_back,
                   [](size_t, int) { return true; });
  for_each_ordered(files.size(), threads, files.size(),
                   [&](size_t i) { return flush_one(files[i], 0); }, note);
  if (failure != 0) return make_error(os_error_text(failure));
  // The renames reach the disk with their folders.
  for_each_ordered(folders.size(), std::min(threads, folders.size()), folders.size(),
                   [&](size_t i) { return flush_one(folders[i], O_DIRECTORY); },
                   [](size_t, int) { return true; });
  return ok_status();
}

namespace {

Status replace_file(const std::filesystem::path& path, std::string_view content, mode_t mode,
                    bool force_mode, bool durable, std::filesystem::path* written,
                    bool follow_link) {
  std::filesystem::path target = path;
  struct stat info;
  if (follow_link && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::error_code ec;
    target = std::filesystem::canonical(path, ec);
    if (ec) return make_error(ec.message());
  }
  const bool existed = ::stat(target.c_str(), &info) == 0;
  UniqueFd fd;
  auto made = make_temp_beside(target, [&](const std::string& temp) {
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    return fd.valid();
  });
  if (!made) return made.err();
  const std::string& temp = *made;
  auto fail = [&](int error_number) {
    ::unlink(temp.c_str());
    return make_error(os_error_text(error_number));
  };
  if ((force_mode || existed) &&
      ::fchmod(fd.get(), force_mode ? mode : info.st_mode & 07777) != 0) {
    return fail(errno);
  }
  if (auto written = write_all(fd.get(), content); !written) {
    ::unlink(temp.c_str());
    return written;
  }
  if (durable && ::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  if (written) *written = target;
  if (!durable) return ok_status();
  // The rename itself reaches the disk with the folder.
  UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) (void)::fsync(folder.get());
  return ok_status();
}

}  // namespace

bool is_atomic_write_temp(std::string_view file_name) {
  return file_name.starts_with('.') && file_name.find(kAtomicTempMarker) != std::string_view::npos;
}

bool remove_abandoned_temp(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (!is_atomic_write_temp(name)) return false;
  // ".<name>.tmp-<pid>-<attempt>"
  const size_t marker = name.rfind(kAtomicTempMarker);
  const size_t digits = marker + std::strlen(kAtomicTempMarker);
  const size_t dash = name.find('-', digits);
  if (dash == std::string::npos || dash == digits) return false;
  pid_t pid = 0;
  for (size_t i = digits; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 4194304) return false;
    pid = pid * 10 + (name[i] - '0');
  }
  if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) return false;
  return ::unlink(path.c_str()) == 0;
}

void remove_abandoned_temps_of(const std::filesystem::path& file) {
  const std::string name = file.filename().native();
  // The limit the names were cut to (make_temp_beside).
  const size_t limit = std::min(kCommonNameLimit, name_limit(file.parent_path()));
  std::error_code ec;
  for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string temp = it->path().filename().native();
    if (!is_atomic_write_temp(temp)) continue;
    // ".<name>.tmp-…", the name cut where the whole would not fit.
    const std::string_view written =
        std::string_view(temp).substr(1, temp.rfind(kAtomicTempMarker) - 1);
    const bool cut = temp.size() + 4 > limit && !written.empty() && name.starts_with(written);
    if (written == name || cut) remove_abandoned_temp(it->path());
  }
}

Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

Status replace_content_in_place(int fd, std::string_view content) {
  if (!content.empty()) {
    // Reserving never changes bytes already there; a file system that cannot
    // reserve at all is written as it is.
    int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
    if (rc != 0 && rc != EOPNOTSUPP) return make_error(os_error_text(rc));
  }
  if (::lseek(fd, 0, SEEK_SET) < 0) return make_error(os_error_text(errno));
  if (auto written = write_all(fd, content); !written) return written;
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
    return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace penlore
