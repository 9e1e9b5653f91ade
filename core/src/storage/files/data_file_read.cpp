/*
 * Opens regular files below one root and reads them up to a size limit. The constructor resolves
 * the root once, and each read then goes through open_checked(), which opens first and judges the
 * open descriptor, so the file checked is the file read. Callers that hold an inode from a folder
 * listing can skip the path lookup when the file still matches. A root that could not be resolved
 * is remembered as an error and returned by each open.
 */
#include "storage/files/data_file_read.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "utils/text_file.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

// The real path of an open file, as the kernel names it; none when /proc is
// not mounted or the name is gone (" (deleted)").
std::optional<std::string> descriptor_path(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link, target.data(), target.size());
  // readlink() cuts a long target without an error, so a result that fills the buffer may be
  // incomplete and is dropped.
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  // Descriptors without a path have names such as "pipe:[123]", which do not start with a slash.
  if (target.front() != '/') return std::nullopt;
  return target;
}

// The real path of `path` when it still names the open file `info`
// describes: the check for a system without /proc.
std::optional<std::string> resolved_path(const std::string& path, const struct stat& info) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  struct stat now;
  // Device and inode together identify a file. If another file has taken the name since the open,
  // they differ and the path says nothing about the descriptor.
  if (::stat(real.get(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
    return std::nullopt;
  }
  return std::string(real.get());
}

// Pseudo-file systems whose entries pass for regular files.
bool is_pseudo_file_system(int fd) {
  struct statfs info;
  if (::fstatfs(fd, &info) != 0) return false;
  return info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC;
}

}  // namespace

DataFileReader::DataFileReader(const std::filesystem::path& root, SecondNameCheck second_name)
    : second_name_(std::move(second_name)) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
  if (!real) {
    root_error_ = make_error(os_error_text(errno));
    return;
  }
  // Kept with links resolved, because open_checked() compares it as a prefix with real paths.
  root_ = real.get();
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  struct stat st;
  // open_checked() takes a zero root_device_ as unknown and then runs the full checks for listed
  // files too.
  if (::stat(root_.c_str(), &st) == 0) root_device_ = st.st_dev;
}

Result<UniqueFd> DataFileReader::open(const std::string& path, struct stat& info) const {
  // Inode 0 stands for "not from a listing", so the full checks always run.
  return open_checked(path, 0, info);
}

Result<UniqueFd> DataFileReader::open_checked(const std::string& path, std::uint64_t inode,
                                              struct stat& info) const {
  info = {};
  if (root_.empty()) return root_error_;
  // A listed file is opened as listed: a link put in its place since is
  // followed only through the full checks.
  const int no_follow = inode != 0 ? O_NOFOLLOW : 0;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test then
  // turns the FIFO away.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | no_follow));
  // With O_NOFOLLOW, ELOOP can mean that the last component is now a link. The retry passes inode
  // 0, which drops the flag, so it happens at most once.
  if (!fd.valid() && no_follow && errno == ELOOP) return open_checked(path, 0, info);
  if (!fd.valid()) return make_error(os_error_text(errno));
  if (::fstat(fd.get(), &info) != 0) return make_error(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error(kNotAFileMessage);
  // The file the listing named, on the data directory's own file system, with
  // no second name: inside, and no pseudo-file.
  if (inode != 0 && static_cast<std::uint64_t>(info.st_ino) == inode && root_device_ != 0 &&
      info.st_dev == root_device_ && info.st_nlink <= 1) {
    return fd;
  }
  if (is_pseudo_file_system(fd.get())) return make_error(kNotAFileMessage);
  std::optional<std::string> real = descriptor_path(fd.get());
  if (!real) real = resolved_path(path, info);
  // The character after the prefix must be a slash. With root "/data/x", "/data/x/a.md" passes,
  // but "/data/xy/a.md" has 'y' at index 7 and is refused. The size test runs first and keeps that
  // index in range.
  const bool inside = real && real->size() > root_.size() + 1 && real->starts_with(root_) &&
                      ((*real)[root_.size()] == '/' || root_ == "/");
  if (!inside) return make_error(kOutsideDataDirMessage);
  // A hard link shows only the name it was opened by, so its other name may lie outside the root.
  // The callback decides, and without one the file is refused.
  if (info.st_nlink > 1) {
    // Skips the root and its slash: 8 characters for "/data/x", leaving "a.md".
    const std::string rel = real->substr(root_ == "/" ? 1 : root_.size() + 1);
    if (!second_name_ || !second_name_(rel, info)) return make_error(kHardLinkedMessage);
  }
  return fd;
}

Result<BoundedRead> DataFileReader::read(const std::filesystem::path& path, std::uint64_t limit,
                                         OverLimit over) const {
  struct stat info;
  auto fd = open(path.native(), info);
  if (!fd) return fd.err();
  return read_open_file(fd->get(), info, limit, over);
}

// The returned view points into the caller's buffer and holds only until that buffer changes.
Result<std::string_view> DataFileReader::read_into(const std::string& path, std::string& buffer,
                                                   struct stat& info, std::uint64_t limit) const {
  return read_listed_into(path, 0, buffer, info, limit);
}

Result<std::string_view> DataFileReader::read_listed_into(const std::string& path,
                                                          std::uint64_t inode, std::string& buffer,
                                                          struct stat& info,
                                                          std::uint64_t limit) const {
  auto fd = open_checked(path, inode, info);
  if (!fd) return fd.err();
  // A negative size would turn into a huge number in the unsigned type, so it becomes 0.
  const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (size > limit) return make_error(file_too_large_message(size, limit));
  auto used = read_fd_bounded(fd->get(), size, limit, buffer);
  if (!used) return used.err();
  // The file may have grown since fstat(), so the count actually read is checked again. Exactly
  // `limit` bytes still pass.
  if (*used > limit) return make_error(file_too_large_message(*used, limit));
  return std::string_view(buffer.data(), *used);
}

Result<std::string> DataFileReader::read_text(const std::filesystem::path& path,
                                              std::uint64_t limit) const {
  auto read = this->read(path, limit);
  if (!read) return read.err();
  if (read->over_limit) return make_error(file_too_large_message(read->size, limit));
  if (!is_valid_utf8(read->bytes)) return make_error(kInvalidUtf8Message);
  return std::move(read->bytes);
}

// Tells a refusal by these checks from system and size errors by comparing message text, so
// callers must pass the error on unchanged.
bool DataFileReader::refused(const Error& error) {
  return error.message == kNotAFileMessage || error.message == kOutsideDataDirMessage ||
         error.message == kHardLinkedMessage;
}

}  // namespace penlore
