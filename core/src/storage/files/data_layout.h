// The data directory's layout: every folder Penlore knows by name, what its
// files are to the index, whether the file watcher follows it, whether the
// setup creates it and whether it stays on this machine. The full reindex,
// the file watcher, the setup, the ignore rules and the quick search take
// their folders from this one table; tests/cases/data-layout.json is its
// export, against which the front end's folder and type names are checked.
#pragma once

#include <array>
#include <cstddef>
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

// The quick search's type of a repository path: the `quick_search_type` of
// the first top-level folder whose name the path begins with ("clipsX/a.md"
// too), "note" for any other path.
std::string_view quick_search_type_of(std::string_view rel_path);

// Whether the last component of `path` (after the last '/') names a
// Markdown file, the only files that are documents: its extension is "md"
// exactly. A name whose only dot is its first character (".md") has none.
bool is_markdown_name(std::string_view path);

}  // namespace penlore
