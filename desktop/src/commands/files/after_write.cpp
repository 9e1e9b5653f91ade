/*
 * Carries out what follows a change to files: search index rows, then events, then the commit and
 * sync. The index step is left out when the change names no Markdown file and asks for no full
 * refresh, or when an index keeper for the folder can arm.
 */
#include "commands/files/after_write.h"

#include "commands/files/index_after_write.h"
#include "lib/background_sync.h"
#include "lib/thread_guard.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

// Only Markdown files have rows.
std::vector<std::string> markdown_only(std::vector<std::string> paths) {
  std::erase_if(paths, [](const std::string& path) { return !is_markdown_name(path); });
  return paths;
}

void write_index_rows(const fs::path& root, const std::vector<std::string>& written,
                      const std::vector<std::string>& removed) {
  // Removals go first, so a path in both lists ends up indexed.
  if (!removed.empty()) unindex_paths(root, removed);
  if (!written.empty()) index_paths(root, written);
}

}  // namespace

bool watcher_keeps_index(const fs::path& root) {
  auto keeper = find_index_keeper(root);
  return keeper && keeper->can_arm();
}

void after_write(const fs::path& root, WriteChange change) {
  // Filtered before `names_files` is worked out, so a change to other file types alone starts no
  // index work.
  change.written = markdown_only(std::move(change.written));
  change.removed = markdown_only(std::move(change.removed));
  const bool names_files = change.reindex_all || !change.written.empty() || !change.removed.empty();
  if (names_files && !watcher_keeps_index(root)) {
    if (change.reindex_all) {
      refresh_search_index(root);
    } else if (change.index_now) {
      write_index_rows(root, change.written, change.removed);
    } else {
      // The thread may outlive this call, so it owns its copy of `root` and both lists. The events
      // below can go out before the rows are written.
      spawn_detached("index upkeep", [root, written = std::move(change.written),
                                      removed = std::move(change.removed)] {
        write_index_rows(root, written, removed);
      });
    }
  }
  // Filled in before the events, which need it, and before the reported sync takes it over.
  if (!change.app) change.app = app_handle();
  if (change.favorites_changed) emit_event(change.app, kFavoritesChangedEvent, nullptr);
  for (const std::string& folder : change.folders_changed) {
    emit_event(change.app, kFilesChangedEvent, FilesChangedPayload{folder});
  }
  switch (change.report) {
    case CommitReport::none:
      break;
    case CommitReport::reported:
      spawn_background_sync(root, std::move(change.commit_message), std::move(change.app));
      break;
    case CommitReport::quiet:
      spawn_commit_and_sync(root, std::move(change.commit_message));
      break;
  }
}

}  // namespace penlore
