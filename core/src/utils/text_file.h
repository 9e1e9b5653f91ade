// Whole-file reading and writing.
//
// Files are read whole and must be UTF-8; files are written whole and in
// place (create, or truncate and overwrite), as the bytes given. Errors carry
// the operating system's own text (strerror), with no context added.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

inline constexpr const char* kInvalidUtf8Message = "stream did not contain valid UTF-8";

// Reads the whole file; bytes that are not well-formed UTF-8 fail with
// "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Reads the whole file as raw bytes.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Reads the whole file into `buffer`, whose storage is reused and grown as
// needed (its size may exceed the file's), and returns the bytes read as a
// view into it. `info` gets the open file's metadata, or zeros when that
// cannot be read. For loops over many files: no allocation per file once
// the buffer holds the largest one, and no second lookup of the path.
Result<std::string_view> read_file_into(const char* path, std::string& buffer, struct stat& info);

// Writes `content` as the file's whole new content. A new file gets `mode`
// (before the umask); with `force_mode` an existing file is set to `mode` too.
Status write_whole_file(const std::filesystem::path& path, std::string_view content,
                        mode_t mode = 0666, bool force_mode = false);

// Replaces the file with `content` so that a crash at any moment leaves
// either the old or the new content whole, never a cut one: the bytes go to
// a temporary file in the same folder, which gets the old file's mode (a new
// file gets `mode` before the umask; with `force_mode` it gets `mode` in
// any case), reach the disk (fsync) and are renamed over the file. A
// symbolic link is followed and its target replaced.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content,
                             mode_t mode = 0666, bool force_mode = false);

// The files a batch of writes replaced without waiting for the disk, made
// durable together at the end of the batch: their write-back started at
// once and then waited for, each file and folder of the batch alone, so
// that a batch never waits for what other programs are writing.
class PendingFlush {
 public:
  // `write_file_atomically` without its two waits: the bytes and the rename
  // reach the disk at `flush`. A crash before that may leave the old content,
  // the new one or (on some file systems, for a new file) an empty file.
  Status replace(const std::filesystem::path& path, std::string_view content);
  // The same for a file whose name is replaced whatever stands there (a
  // link is replaced, not followed), with `mode` as the file's mode; `made`
  // gets the stat data of the file put there. Where no name stands, the
  // file is written without one and named once whole.
  Status replace_entry(const std::filesystem::path& path, std::string_view content, mode_t mode,
                       struct stat* made = nullptr);
  // Puts a symbolic link to `target` at `path` the same way: made under a
  // temporary name beside it and renamed over whatever stands there.
  Status replace_with_link(const std::filesystem::path& path, const std::string& target);
  // Puts the file `made`, written whole elsewhere on the same file system,
  // at `path` in one rename over whatever stands there; one on another file
  // system is copied the way `replace_entry` writes, with its mode.
  Status replace_with_file(const std::filesystem::path& path, const std::filesystem::path& made);
  // A file another writer put at `path` whole, in one rename, without
  // waiting for the disk (libgit2's index): it and its folder entry reach
  // the disk at `flush`.
  void add_written(const std::filesystem::path& path);
  // A folder whose entries changed by another writer's hand: flushed at
  // `flush` with the others.
  void add_folder(const std::filesystem::path& folder);
  // Makes `folder` and every missing folder above it; each folder made
  // here reaches the disk at `flush` by its parent, whose entry names it.
  Status make_folders(const std::filesystem::path& folder);
  // Makes every file replaced so far, and its folder entry, durable: their
  // write-back is started together, then waited for.
  Status flush();
  bool empty() const { return files_.empty(); }

  // From this many files on, the waits run on several threads at once:
  // they wait on the disk, not on a core.
  static constexpr size_t kParallelFlushFrom = 64;
  static constexpr size_t kFlushThreads = 16;

 private:
  std::vector<std::filesystem::path> files_;
  // Folders whose entries changed (a link renamed into one).
  std::vector<std::filesystem::path> folders_;
};

// The process's file mode creation mask, read without changing it.
mode_t current_umask();

// True for the name of the temporary file `write_file_atomically` uses,
// which a crash may leave behind.
bool is_atomic_write_temp(std::string_view file_name);

// Removes the temporary file at `path` when the process that wrote it is
// gone; true when it was removed.
bool remove_abandoned_temp(const std::filesystem::path& path);

// Removes every temporary file that `write_file_atomically` of `file` left
// beside it in a process that is gone (killed while it wrote).
void remove_abandoned_temps_of(const std::filesystem::path& file);

// Writes all of `content` at the descriptor's position.
Status write_all(int fd, std::string_view content);

// Replaces the content of the regular file open for writing at `fd`, in
// place: the new size is reserved first, so that a full disk fails the write
// with the old content still whole; then the content is written from the
// start and the file cut to its length. Identity, mode and links stay.
Status replace_content_in_place(int fd, std::string_view content);

// The text of an errno value, as the operating system words it.
std::string os_error_text(int error_number);

}  // namespace penlore
