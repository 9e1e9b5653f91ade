// Running an operation on the search index of a data directory, with the
// recovery of a damaged index file: the index holds nothing that the files
// do not, so a file SQLite reports as damaged is rebuilt rather than left to
// break every search until the user asks for a reindex.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "storage/index/database.h"
#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// Logs that the index of `root` is damaged (`cause`, SQLite's report) and
// rebuilds it from the files.
Status rebuild_damaged_index(const std::filesystem::path& root, std::string_view cause);

// When `root` has no index file yet, builds its first index apart (every row
// written once, without a log) and puts it in place whole; a process killed
// meanwhile leaves no index. Nothing when there is one.
void build_first_index(const std::filesystem::path& root);

// Opens the index of `root` (its first one built by build_first_index) and
// returns `use(db)` (a Result). When opening
// or `use` fails with a corruption error, the index is rebuilt once and
// `use` runs again on the new file; a failing rebuild answers its own error,
// a second failure of `use` is returned as it is.
template <typename Use>
auto with_index(const std::filesystem::path& root, Use&& use)
    -> decltype(use(std::declval<SqliteDb&>())) {
  using Answer = decltype(use(std::declval<SqliteDb&>()));
  auto attempt = [&]() -> Answer {
    build_first_index(root);
    auto db = open_index(root);
    if (!db.ok()) return db.err();
    return use(*db);
  };
  Answer answer = attempt();
  if (answer.ok() || !is_corruption_error(answer.err())) return answer;
  if (auto rebuilt = rebuild_damaged_index(root, answer.error()); !rebuilt.ok())
    return rebuilt.err();
  return attempt();
}

}  // namespace penlore
