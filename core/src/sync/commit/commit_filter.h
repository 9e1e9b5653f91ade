// What a commit leaves out, and how its answer names it: the changed paths
// whose kind (path_kinds.h) is never staged. The rest of the commit and of
// the sync goes on, and the answer names each path left out, with its cause
// and what to do, at every sync until it is gone. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/files/data_file_read.h"

namespace penlore {

// The largest file a commit takes: the contained reader's own limit.
inline constexpr std::uint64_t kCommitFileLimit = kDataFileLimit;

struct LeftOutFile {
  std::string path;    // repository-relative, '/' separators
  std::string reason;  // the phrase of its kind (path_kinds.h)
  bool operator==(const LeftOutFile&) const = default;
};

// The words a sync answer and its log add: "Not committed: notes/a.md (more
// than one hard link; …); Not committed: notes/big.bin (larger than 64 MiB;
// …)"; the first ten paths, then how many more; paths as text
// (utils/path_text.h).
std::string left_out_message(const std::vector<LeftOutFile>& files);

}  // namespace penlore
