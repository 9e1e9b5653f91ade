// The favorite store: one small JSON file per favorite in favorites/items of
// the data directory, named by the SHA-256 of the favorite's target id, plus
// two older list files (.metadata/favorites.json and favorites/index.json)
// that are still read and, when a favorite goes, pruned, never added to.
//
// A favorite is identified by its target id: "sync:" and a normalised
// repository-relative path, or "file:" and a normalised absolute path.
//
// Plain functions without state over the data directory they are given;
// nothing is cached and no lock is taken (the favorites commands run one at a
// time on the user-interface thread). Files are read and written whole, in
// place. Writes and deletions first resolve their folder inside the data
// directory and open or remove the file without following a link, so that a
// folder pulled from a remote as a link cannot lead them elsewhere.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

inline constexpr const char* kInvalidFavoritePathMessage = "Invalid path";
inline constexpr const char* kFavoriteTargetMissingMessage = "Favorite target is missing";
inline constexpr const char* kInvalidFavoriteItemPathMessage = "Invalid favorite item path";

struct FavoriteRecord {
  std::string target_id;
  std::optional<std::string> rel_path;
  std::optional<std::string> absolute_path;
  std::optional<std::string> title;
  std::string source_type;
  // Free text kept from records of earlier versions; never set here.
  std::optional<std::string> favorited_at;
};

// Trimmed, leading '/' removed, '\' read as '/', empty and "." components
// dropped; refuses what is empty, absolute, starts with "." or a drive
// ("C:"), or holds "..". Never empty.
Result<std::string> normalize_sync_rel_path(std::string_view rel_path);
// Trimmed; must be absolute. An existing path becomes its canonical form
// (links resolved); one that cannot be resolved is kept as trimmed.
Result<std::string> normalize_external_path(std::string_view absolute_path);
// "sync:" and the relative path when one is given (even empty), else "file:"
// and the absolute path, else "Favorite target is missing".
Result<std::string> favorite_target_id(const std::optional<std::string>& rel_path,
                                       const std::optional<std::string>& absolute_path);

std::filesystem::path favorite_items_dir(const std::filesystem::path& data_dir);
// 64 lower-case hex digits of the SHA-256 of the id's bytes, then ".json".
std::filesystem::path favorite_item_path(const std::filesystem::path& data_dir,
                                         std::string_view target_id);
std::filesystem::path legacy_favorites_path(const std::filesystem::path& data_dir);
std::filesystem::path favorites_index_path(const std::filesystem::path& data_dir);

// The written form: pretty-printed with two blanks, absent fields left out,
// no line end after the closing brace.
std::string favorite_record_text(const FavoriteRecord& record);
// One record from an object (keys in any order, duplicates refused) or from
// an array of exactly six values in field order.
Result<FavoriteRecord> parse_favorite_record(std::string_view text);

// The records of a list file in file order; none when nothing is at the path
// or the text is blank. "{path}: {reason}" on failure.
Result<std::vector<FavoriteRecord>> read_favorite_list(const std::filesystem::path& path);
// Every favorite once, by ascending target id: the older list, then the index
// list, then the item files, each replacing the earlier ones of the same id.
// An unreadable item file is skipped with the warning "favorite record
// skipped: {}"; an unreadable list file fails the load.
Result<std::vector<FavoriteRecord>> load_favorites(const std::filesystem::path& data_dir);
// Creates or replaces the item file of the record's target id.
Status write_favorite_record(const std::filesystem::path& data_dir, const FavoriteRecord& record);
// Deletes the item file and prunes both list files; steps done stay done.
Status remove_favorite_record(const std::filesystem::path& data_dir, std::string_view target_id);
// Removes every record of `target_id` from the list file at `path` (one of
// the two above), deleting the file when none remain; an id it does not hold
// leaves the file untouched.
Status prune_legacy_favorites(const std::filesystem::path& data_dir, std::string_view target_id,
                              const std::filesystem::path& path);

// Whether target ids are favorites: the item file named for the id first,
// and, when there is none, every favorite of the store, read once for all
// the questions this lookup answers.
class FavoriteLookup {
 public:
  explicit FavoriteLookup(std::filesystem::path data_dir);
  // Fails when the store has to be read and cannot be.
  Result<bool> contains(const std::string& target_id);

 private:
  std::filesystem::path data_dir_;
  std::optional<std::vector<std::string>> loaded_;  // ascending, as loaded
};

// The file name's stem ("notes/manual/My Note.md" gives "My Note"), or the
// whole path text when there is no name or the stem is only white space.
std::string default_favorite_title(std::string_view path);

}  // namespace penlore
