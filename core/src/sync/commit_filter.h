// What a commit leaves out: the changed files of the data directory that the
// contained reader (storage/files/data_file_read.h) refuses. A file with a
// second hard link may be a file from elsewhere (a key in ~/.ssh) under a
// name in a note folder; a file larger than the reader's limit would be
// refused by the hosting service (most refuse files over 100 MB), and every
// later push with it. Neither is staged; the rest of the commit and of the
// sync goes on, and the answer names each file left out and why.
//
// A symbolic link is committed as the link it is (git stores its target's
// name, not what it points to). Pure functions; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/files/data_file_read.h"

namespace penlore {

// The largest file a commit takes: the contained reader's own limit.
inline constexpr std::uint64_t kCommitFileLimit = kDataFileLimit;

struct LeftOutFile {
  std::string path;    // repository-relative, '/' separators
  std::string reason;  // "more than one hard link", "larger than 64 MiB", "not a regular file",
                       // kLinkedFolderReason
  bool operator==(const LeftOutFile&) const = default;
};

// A folder moved elsewhere and linked back (to put it on another drive, say):
// git would take the link for the folder and the notes below it for deleted,
// and reading through it would commit files that lie outside the data
// directory. Nothing below it is committed, its notes stay in the history as
// they were, and a pull's changes to them wait until the folder is back.
inline constexpr const char* kLinkedFolderReason =
    "a link to a folder outside Penlore's folder; move the folder back to sync it";

// Why a changed file, by the metadata of its own name (lstat), is not
// staged; nothing when it is.
std::optional<std::string> left_out_reason(const struct stat& info,
                                           std::uint64_t limit = kCommitFileLimit);

// The words a sync answer and its log add: "Not committed: notes/a.md (more
// than one hard link), notes/big.bin (larger than 64 MiB)"; the first ten
// files, then how many more.
std::string left_out_message(const std::vector<LeftOutFile>& files);

}  // namespace penlore
