/*
 * Holds the table of data directory folders, `kDataLayout`, to its rules and to the values other
 * code relies on. The table is compared with its JSON export and checked row by row for flags that
 * contradict each other. The lists derived from it, the gitignore text and the metadata paths are
 * compared with literals, so a changed row fails here until the expected value is changed too. A
 * temporary home shows which folders setup really creates, and the last tests cover the functions
 * that classify a relative path.
 */
#include "storage/files/data_layout.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "storage/files/files.h"
#include "storage/files/local_only_paths.h"
#include "storage/index/document_fields.h"
#include "temp_home.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

// The rows keep the table's order, and JSON arrays compare element by element, so reordering the
// table also makes the export differ. A field added to `LayoutFolder` is compared only once it is
// listed here.
nlohmann::json layout_rows() {
  nlohmann::json rows = nlohmann::json::array();
  for (const LayoutFolder& f : kDataLayout) {
    rows.push_back({{"folder", f.folder},
                    {"source_type", f.source_type},
                    {"indexed", f.indexed},
                    {"watched", f.watched},
                    {"created_at_setup", f.created_at_setup},
                    {"local_only", f.local_only},
                    {"quick_search_type", f.quick_search_type}});
  }
  return rows;
}

// The front end's tests read the export; it must be the table itself.
TEST(DataLayout, TheCaseTableIsTheLayoutsExport) {
  std::ifstream in(std::string(PENLORE_TEST_CASES_DIR) + "/data-layout.json");
  ASSERT_TRUE(in) << "missing table of cases";
  const auto exported = nlohmann::json::parse(in).at("folders");
  const auto rows = layout_rows();
  // On failure the message prints the complete expected array, ready to replace "folders" in the
  // export.
  EXPECT_EQ(exported, rows) << "tests/cases/data-layout.json \"folders\" should be:\n"
                            << rows.dump(2);
}

TEST(DataLayout, EveryIndexedFolderIsWatchedAndTyped) {
  for (const LayoutFolder& f : kDataLayout) {
    if (f.indexed) {
      EXPECT_TRUE(f.watched) << f.folder;
      EXPECT_FALSE(f.source_type.empty()) << f.folder;
    }
    // Fails when a local-only row is indexed, watched or both; a row that is not local-only passes
    // here whatever its other flags.
    EXPECT_FALSE(f.local_only && (f.indexed || f.watched)) << f.folder;
    // A subfolder belongs to a top-level row and shares its type.
    if (!is_top_level(f)) {
      // Cuts at the first slash: "notes/daily" gives "notes", whose row is then looked up.
      const std::string_view top = f.folder.substr(0, f.folder.find('/'));
      auto it = std::find_if(std::begin(kDataLayout), std::end(kDataLayout),
                             [&](const LayoutFolder& t) { return t.folder == top; });
      // Must stop the test, since the lines below dereference the iterator.
      ASSERT_NE(it, std::end(kDataLayout)) << f.folder;
      EXPECT_EQ(it->source_type, f.source_type) << f.folder;
      EXPECT_EQ(it->watched, f.watched) << f.folder;
      // The quick search type is set on top-level rows only.
      EXPECT_TRUE(f.quick_search_type.empty()) << f.folder;
    }
  }
}

TEST(DataLayout, TheDerivedFolderLists) {
  const std::vector<std::string_view> watched(kWatchedFolders.begin(), kWatchedFolders.end());
  EXPECT_EQ(watched, (std::vector<std::string_view>{"conversations", "notes", "clips", "plans",
                                                    "favorites", "claude-config", "cursor-config",
                                                    "imports"}));
  // Unlike the watched list, this one names the subfolders of "notes" one by one and not "notes"
  // itself; "favorites" is watched but not indexed.
  const std::vector<std::string_view> indexed = [] {
    std::vector<std::string_view> out;
    for (const auto& f : kIndexedFolderTypes) out.push_back(f.folder);
    return out;
  }();
  EXPECT_EQ(indexed, (std::vector<std::string_view>{
                         "conversations", "notes/daily", "notes/manual", "notes/scratch",
                         "notes/imports", "clips", "plans", "claude-config", "cursor-config",
                         "imports"}));
  EXPECT_EQ(std::string(kGitignoreText), ".metadata/\n.ssh/\n.backups/\neditor-anonymous/\n");
  EXPECT_TRUE(is_local_only_path("editor-anonymous/draft.md"));
  EXPECT_FALSE(is_local_only_path("notes/manual/a.md"));

  testing::TempHome home;
  const fs::path root = home.data_dir();
  ASSERT_TRUE(create_layout(root));
  for (const LayoutFolder& f : kDataLayout) {
    // The check goes both ways: a row not marked for setup must not appear on disk either. "notes"
    // and "favorites" are expected whatever their own flag says.
    EXPECT_EQ(fs::is_directory(root / fs::path(f.folder)), f.created_at_setup ||
                                                               f.folder == "notes" ||
                                                               f.folder == "favorites")
        << f.folder;
  }
  // The mask leaves just the permission bits, which must be 0700: the owner has full access, the
  // group and others none.
  EXPECT_EQ(fs::status(root / ".metadata").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The names are what earlier versions left in the folder: a renamed row
// would lose the user's configuration, settings or kept edits.
TEST(DataLayout, TheMetadataFilesKeepTheirNames) {
  // The paths are spelled out and not taken from the table, so a rename cannot change both sides
  // at once. A new `MetadataFile` value is covered only after it gets a line here.
  const std::pair<MetadataFile, const char*> kept[] = {
      {MetadataFile::config, ".metadata/config.toml"},
      {MetadataFile::desktop_settings, ".metadata/desktop_settings.toml"},
      {MetadataFile::search_index, ".metadata/index.db"},
      {MetadataFile::capture_state, ".metadata/capture_state.json"},
      {MetadataFile::favorites_list, ".metadata/favorites.json"},
      {MetadataFile::deleted_plans, ".metadata/deleted_plans"},
      {MetadataFile::unsaved_edits, ".metadata/unsaved_edits.json"},
      {MetadataFile::set_aside_edits, ".metadata/unsaved_edits"},
      {MetadataFile::sync_logs, ".metadata/sync_logs"},
      {MetadataFile::crash_logs, ".metadata/crash_logs"},
      {MetadataFile::network_lock, ".metadata/git-network.lock"},
  };
  for (const auto& [file, path] : kept) {
    EXPECT_EQ(metadata_path("/d", file), fs::path("/d") / path) << path;
  }
}

// A walk enters an indexed folder, anything below it at any depth, and a parent such as "notes"
// that leads to one. "notes/elsewhere" is under "notes" but under no indexed folder, and "notesX"
// only shares the letters, so both are left out.
TEST(DataLayout, TheFoldersAWalkForTheIndexGoesInto) {
  const std::pair<const char*, bool> cases[] = {
      {"notes", true},           {"notes/manual", true}, {"notes/manual/2024/deep", true},
      {"conversations", true},   {"clips/2024-05-01", true}, {"notesX", false},
      {"notes/elsewhere", false}, {"favorites", false},    {".metadata", false},
      {"editor-anonymous", false},
  };
  for (const auto& [rel, walked] : cases) EXPECT_EQ(walked_for_index(rel), walked) << rel;
}

TEST(DataLayout, TypesByPath) {
  struct Case {
    const char* path;
    const char* source_type;  // nullptr: none
    const char* quick_search_type;
  };
  // The two lookups can disagree on one path. "cursor-config/rules/a.md" has source type "config"
  // but quick search type "note", and "clipsX/a.md" has no source type yet is a "clip" to quick
  // search. Paths such as "README.md" still get the quick search type "note".
  const Case cases[] = {
      {"conversations/2024/a.md", "conversation", "conversation"},
      {"notes/daily/a.md", "note", "note"},
      {"notes/elsewhere/a.md", "note", "note"},
      {"clips/2024-05-01/a.md", "clip", "clip"},
      {"clipsX/a.md", nullptr, "clip"},
      {"plans/claude/a.md", "plan", "plan"},
      {"claude-config/CLAUDE.md", "config", "config"},
      {"cursor-config/rules/a.md", "config", "note"},
      {"imports/a.pdf.md", "import", "import"},
      {"favorites/items/a.json", nullptr, "note"},
      {"README.md", nullptr, "note"},
  };
  for (const auto& c : cases) {
    const auto type = source_type_for_path(c.path);
    // A null expectation needs its own branch, because comparing with a null `const char*` would
    // read through it.
    if (c.source_type) {
      EXPECT_EQ(type, c.source_type) << c.path;
    } else {
      EXPECT_FALSE(type) << c.path;
    }
    EXPECT_EQ(quick_search_type_of(c.path), c.quick_search_type) << c.path;
  }
}

}  // namespace
}  // namespace penlore
