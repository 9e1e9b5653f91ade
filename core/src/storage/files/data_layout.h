// The data directory's layout: every folder Penlore knows by name, what its
// files are to the index, whether the file watcher follows it, whether the
// setup creates it and whether it stays on this machine. The full reindex,
// the file watcher, the setup, the ignore rules and the quick search take
// their folders from this one table; tests/cases/data-layout.json is its
// export, against which the front end's folder and type names are checked.
// Beside it, the program's own files in its metadata folder, each named
// once: every reader and writer takes its path from `metadata_path`.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace penlore {

struct LayoutFolder {
  // Relative to the data directory, '/' separators.
  std::string_view folder;
  // The source type of the documents below it; "" none. A top-level
  // folder's type is that of every path below it ("notes" too, whose
  // documents the index takes only from its four typed folders).
  std::string_view source_type;
  // The full reindex takes its Markdown files, recursively.
  bool indexed = false;
  // The file watcher follows the changes below it; a top-level one is the
  // folder `files-changed` names.
  bool watched = false;
  // The setup creates it.
  bool created_at_setup = false;
  // Never committed: ignored by git and kept out of every commit.
  bool local_only = false;
  // The quick search's type of a file below this top-level folder (empty in
  // a subfolder's row). It deliberately differs from `source_type`: Cursor's
  // mirrors, the favorites and everything untyped count as notes there.
  std::string_view quick_search_type;
};

inline constexpr std::string_view kMetadataFolder = ".metadata";

// In the order the full reindex walks the indexed folders and `sync_to_git`
// announces the watched ones; the local-only folders in the order of the
// ignore file's lines.
inline constexpr LayoutFolder kDataLayout[] = {
    // folder          type            indexed watched setup  local  quick search
    {"conversations",    "conversation", true,  true,  true,  false, "conversation"},
    {"notes",            "note",         false, true,  false, false, "note"},
    {"notes/daily",      "note",         true,  true,  false, false, ""},
    {"notes/manual",     "note",         true,  true,  true,  false, ""},
    {"notes/scratch",    "note",         true,  true,  true,  false, ""},
    {"notes/imports",    "note",         true,  true,  false, false, ""},
    {"clips",            "clip",         true,  true,  false, false, "clip"},
    {"plans",            "plan",         true,  true,  false, false, "plan"},
    {"favorites",        "",             false, true,  false, false, "note"},
    {"favorites/items",  "",             false, true,  true,  false, ""},
    {"claude-config",    "config",       true,  true,  false, false, "config"},
    {"cursor-config",    "config",       true,  true,  false, false, "note"},
    {"imports",          "import",       true,  true,  false, false, "import"},
    {kMetadataFolder,    "",             false, false, true,  true,  "note"},
    {".ssh",             "",             false, false, false, true,  "note"},
    {".backups",         "",             false, false, false, true,  "note"},
    {"editor-anonymous", "",             false, false, false, true,  "note"},
};

constexpr bool is_top_level(const LayoutFolder& f) {
  return f.folder.find('/') == std::string_view::npos;
}
constexpr bool is_watched_top_level(const LayoutFolder& f) { return f.watched && is_top_level(f); }
constexpr bool is_local_only(const LayoutFolder& f) { return f.local_only; }
constexpr bool is_created_at_setup(const LayoutFolder& f) { return f.created_at_setup; }

// The folders of the rows that `keep` selects, in table order.
template <bool (*keep)(const LayoutFolder&)>
consteval auto layout_folders() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const LayoutFolder& f : kDataLayout) n += keep(f) ? 1 : 0;
    return n;
  }();
  std::array<std::string_view, count> out{};
  std::size_t i = 0;
  for (const LayoutFolder& f : kDataLayout) {
    if (keep(f)) out[i++] = f.folder;
  }
  return out;
}

// The top-level folders the file watcher follows.
inline constexpr auto kWatchedFolders = layout_folders<is_watched_top_level>();
// The folders that stay on this machine.
inline constexpr auto kLocalOnlyFolders = layout_folders<is_local_only>();
// The folders the setup creates.
inline constexpr auto kSetupFolders = layout_folders<is_created_at_setup>();

// What Penlore keeps in the metadata folder: each file and folder one row,
// with the module that reads and writes it. Nothing there is committed.
enum class MetadataFile {
  config,                    // the repository configuration (config.h)
  desktop_settings,          // this machine's settings (desktop_settings.h)
  search_index,              // the search index, its log and journal beside it (database.h)
  index_build_lock,          // held while the first index is built (index_upkeep.h)
  capture_state,             // how far each session log was captured (capture_state.h)
  capture_lock,              // held by a capture run (capture_run.h)
  network_lock,              // held by every sync that reaches the remote (network_lock.h)
  commit_lock,               // held by a commit while it stages and writes (network_lock.h)
  sync_logs,                 // a folder: the sync's logs (sync/logs.h)
  crash_logs,                // a folder: the crash logs (crash_logs.h)
  favorites_list,            // the favorites list of older versions, read once (favorite_store.h)
  deleted_plans,             // the digests of plans the user deleted (deleted_plans.h)
  unsaved_edits,             // the editors' texts kept when the program ended (unsaved_edits.h)
  unsaved_edits_unreadable,  // the stem of a store that could not be read, moved aside
  set_aside_edits,           // a folder: the texts too large for that store
  // Not a file: how many there are. The table below has a row per file,
  // sized by it, so that a file without its row fails to compile.
  count,
};

struct MetadataRow {
  MetadataFile file;
  std::string_view name;
};

inline constexpr std::array<MetadataRow, static_cast<std::size_t>(MetadataFile::count)>
    kMetadataFiles = {{
        {MetadataFile::config, "config.toml"},
        {MetadataFile::desktop_settings, "desktop_settings.toml"},
        {MetadataFile::search_index, "index.db"},
        {MetadataFile::index_build_lock, "index-build.lock"},
        {MetadataFile::capture_state, "capture_state.json"},
        {MetadataFile::capture_lock, "capture.lock"},
        {MetadataFile::network_lock, "git-network.lock"},
        {MetadataFile::commit_lock, "commit.lock"},
        {MetadataFile::sync_logs, "sync_logs"},
        {MetadataFile::crash_logs, "crash_logs"},
        {MetadataFile::favorites_list, "favorites.json"},
        {MetadataFile::deleted_plans, "deleted_plans"},
        {MetadataFile::unsaved_edits, "unsaved_edits.json"},
        {MetadataFile::unsaved_edits_unreadable, "unsaved_edits-unreadable"},
        {MetadataFile::set_aside_edits, "unsaved_edits"},
    }};

constexpr bool one_metadata_row_per_file_in_order() {
  for (std::size_t i = 0; i < kMetadataFiles.size(); ++i) {
    if (kMetadataFiles[i].file != static_cast<MetadataFile>(i) || kMetadataFiles[i].name.empty()) {
      return false;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (kMetadataFiles[j].name == kMetadataFiles[i].name) return false;
    }
  }
  return true;
}
static_assert(one_metadata_row_per_file_in_order(),
              "every MetadataFile needs its row in kMetadataFiles, in order, under a name of its own");

// The name of `file` in the metadata folder.
constexpr std::string_view metadata_name(MetadataFile file) {
  return kMetadataFiles[static_cast<std::size_t>(file)].name;
}

// `root`/.metadata/<the name of `file`>; touches nothing.
std::filesystem::path metadata_path(const std::filesystem::path& root, MetadataFile file);

// The quick search's type of a repository path: the `quick_search_type` of
// the first top-level folder whose name the path begins with ("clipsX/a.md"
// too), "note" for any other path.
std::string_view quick_search_type_of(std::string_view rel_path);

// Whether a walk for the full reindex goes into the folder `rel` (relative
// to the data directory): an indexed folder, a folder below one, or one on
// the way to one ("notes").
bool walked_for_index(std::string_view rel);

// Whether the last component of `path` (after the last '/') names a
// Markdown file, the only files that are documents: its extension is "md"
// exactly. A name whose only dot is its first character (".md") has none.
bool is_markdown_name(std::string_view path);

}  // namespace penlore
