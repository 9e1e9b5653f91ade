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

#include <git2.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/files/data_file_read.h"

namespace penlore {

// Where a folder of the working tree that is a symbolic link leads.
enum class LinkedBy {
  // A folder outside the data directory, or none that can be found where
  // git's index tracks files below the link: left out, named.
  outside,
  // A folder inside: git holds the link itself; the files below it are
  // reached elsewhere and are gone from here.
  inside,
  // Nothing that can be found, with nothing tracked below it.
  nowhere,
};

// Finds the folders of a working tree that are links, each looked up once.
// Nothing is ever read or written through one.
class LinkedFolders {
 public:
  // `index` (git's, may be null) tells a link whose folder is not there now
  // (a drive not mounted) that stands where files are tracked.
  LinkedFolders(const std::filesystem::path& root, git_index* index = nullptr);

  // The nearest folder above `rel` that is a link, and where it leads.
  std::optional<std::pair<std::string, LinkedBy>> above(const std::string& rel);
  // Where `rel`, a link itself, leads when it stands for a folder; nothing
  // when it is no link, or a link to a file.
  std::optional<LinkedBy> link_at(const std::string& rel);

 private:
  const std::filesystem::path& root_;
  git_index* index_;
  std::filesystem::path canonical_root_;
  std::map<std::string, std::optional<LinkedBy>> known_;
};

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
