#include "storage/index/index_recovery.h"

#include <spdlog/spdlog.h>

#include "storage/index/index_keeper.h"
#include "storage/index/index_upkeep.h"

namespace penlore {

Status rebuild_damaged_index(const std::filesystem::path& root, std::string_view cause) {
  const std::string path = index_db_path(root).string();
  spdlog::warn("search index {} is damaged ({}); rebuilding it from the files", path, cause);
  auto count = rebuild_index(root);
  if (!count.ok()) {
    spdlog::error("rebuilding the search index {} failed: {}", path, count.error());
    return count.err();
  }
  spdlog::info("search index {} rebuilt: {} files indexed", path, *count);
  return ok_status();
}

void build_first_index(const std::filesystem::path& root) {
  // A failed fill leaves its rows in place; the caller's own full reindex
  // then reports what failed.
  (void)build_missing_index(root, [&](SqliteDb& db) { return run_full_reindex(db, root); });
}

}  // namespace penlore
