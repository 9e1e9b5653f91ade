#include "commands/files/index_after_write.h"

#include "storage/index/database.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_recovery.h"
#include "storage/index/index_upkeep.h"
#include "storage/index/reindex.h"

namespace penlore {

// Both write into an index that exists only: the first index of a data
// directory is built whole in a file of its own (index_recovery.h), and a
// file made here for one row would send it through the log row by row. The
// first index reads these files as they are then.
void index_paths(const std::filesystem::path& root, const std::vector<std::string>& rel_paths) {
  auto hold = hold_index_keeper(root);
  auto db = open_existing_index(root);
  if (!db) return;
  for (const std::string& rel_path : rel_paths) (void)index_file(db.value(), root, rel_path);
}

// Removals do not wait for the index keeper: clip deletions run them on the
// main thread, which a full reindex holding the keeper's lock could block for
// seconds. (Only a file made again at the same path in the same instant could
// lose its row, until the next full reindex.)
void unindex_paths(const std::filesystem::path& root, const std::vector<std::string>& rel_paths) {
  auto db = open_existing_index(root);
  if (!db) return;
  for (const std::string& rel_path : rel_paths) (void)remove_document(db.value(), rel_path);
}

void refresh_search_index(const std::filesystem::path& root) {
  (void)with_index(root, [&](SqliteDb& db) { return run_full_reindex(db, root); });
}

// Under the keeper's lock, as every other writer. It arms no keeper: a
// keeper's trust dates from a walk that began after its watches were in
// place, which this one's need not have.
void refresh_search_index(const std::filesystem::path& root, const FolderSnapshot* walk,
                          const std::vector<std::string>& look_again) {
  if (!walk) return refresh_search_index(root);
  (void)with_index(root, [&](SqliteDb& db) {
    const KeeperHold hold = hold_index_keeper(root);
    return reindex_all(db, root, *walk, look_again);
  });
}

}  // namespace penlore
