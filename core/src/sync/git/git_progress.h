// git's progress reports on standard error, which it writes on a pipe only
// when asked (--progress): records such as
//   "Receiving objects:  45% (20700/46000), 12.00 MiB | 2.00 MiB/s"
// ended by a carriage return while they count and by a line feed once done
// ("…, done."), each also after "remote: " when the server counts. Titles
// and "done" are in the user's language; the counters are not, and are what
// is read here.
//
// A run asked for progress gives back its standard error without these
// records (`without_git_progress`): the failure texts are read for their
// cause, and "Writing objects: 100% (401/401)" must not read as a refused
// login. Free functions and a reader owned by one run; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sync/progress.h"

namespace penlore {

struct GitCount {
  uint64_t done = 0;
  uint64_t total = 0;
};

// The count of one record (without its line end), when it is a progress
// record with a total; nothing for one that counts without a total
// ("Enumerating objects: 1234") and for any other line.
std::optional<GitCount> git_progress_count(std::string_view record);

// `stderr_bytes` as git writes it without --progress: every record in the
// progress form, however it ends, and the lines pack-objects adds with
// progress ("Delta compression using up to 8 threads", "Total 3 (delta 0),
// reused 0 …") are left out; every other record is kept as a line.
std::string without_git_progress(std::string_view stderr_bytes);

// Reads a run's standard error as it comes and reports each count of a
// record as `stage` (report_sync_progress).
class GitProgressReader {
 public:
  explicit GitProgressReader(SyncStage stage) : stage_(stage) {}
  void feed(std::string_view bytes);

 private:
  SyncStage stage_;
  std::string partial_;
};

}  // namespace penlore
