#include "lib/sync_conflict_notices.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "lib/events.h"
#include "storage/files/data_file_read.h"
#include "storage/index/document_fields.h"
#include "utils/path_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

std::mutex g_mutex;
std::vector<SyncConflictEntry> g_entries;

// A title needs the head of the file only: the front matter and the first
// heading.
constexpr std::uint64_t kTitleHeadBytes = 16 * 1024;

std::string listed_title(const fs::path& root, const std::string& rel_path) {
  auto read = DataFileReader(root).read(root / rel_path, kTitleHeadBytes, OverLimit::head);
  return derive_title(fs::path(rel_path), read ? std::string_view(read->bytes) : std::string_view());
}

Json entries_json(const std::vector<SyncConflictEntry>& entries) {
  Json list = Json::array();
  for (const SyncConflictEntry& entry : entries) list.push_back(entry);
  return list;
}

}  // namespace

PENLORE_JSON_RECORD(SyncConflictEntry, path, title, kind, original)

void record_sync_conflicts(const fs::path& root, const MergeResolution& kept) {
  std::vector<SyncConflictEntry> found;
  for (const KeptEntry& entry : kept.entries) {
    // The remote's entries at a local folder name no file to open.
    if (entry.kind == KeptKind::local_folder) continue;
    // The page names and lists the entries as text, whatever bytes a name
    // holds; a title without a heading is the file's name.
    std::optional<std::string> original;
    if (!entry.original.empty()) original = shown_text(entry.original);
    found.push_back({shown_text(entry.path), shown_text(listed_title(root, entry.path)),
                     std::string(kept_kind_name(entry.kind)), std::move(original)});
  }
  if (found.empty()) return;
  Json payload;
  {
    std::lock_guard lock(g_mutex);
    bool grew = false;
    for (SyncConflictEntry& entry : found) {
      bool listed = false;
      for (const SyncConflictEntry& known : g_entries) listed = listed || known.path == entry.path;
      if (listed) continue;
      g_entries.push_back(std::move(entry));
      grew = true;
    }
    if (!grew) return;
    payload = entries_json(g_entries);
  }
  emit_app_event(kSyncConflictsEvent, payload);
}

std::vector<SyncConflictEntry> pending_sync_conflicts() {
  std::lock_guard lock(g_mutex);
  return g_entries;
}

void dismiss_sync_conflicts() {
  {
    std::lock_guard lock(g_mutex);
    g_entries.clear();
  }
  emit_app_event(kSyncConflictsEvent, Json::array());
}

}  // namespace penlore
