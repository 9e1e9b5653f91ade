// The favorites commands: marking and unmarking a file, whether a file is
// marked, the favorites page's list with titles, previews and times, and the
// whole text of one favorite. The store itself is favorite_store.h.
//
// Quick commands on the user-interface thread, one at a time. A change is
// announced with `favorites-changed` and committed by a detached favorites
// sync thread that reports through `git-sync-end`. A favorite's file is read
// only when it is a regular file, without blocking and with a bound, since
// records travel through git and may name anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/favorites/favorite_store.h"
#include "lib/events.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct FavoriteItem {
  std::string target_id;
  std::optional<std::string> rel_path;       // left out when absent
  std::optional<std::string> absolute_path;  // left out when absent
  std::string title;
  std::string source_type;
  std::string favorited_at;
  std::string modified;
  std::string preview;
  bool exists = false;
  bool is_external = false;
};
void to_json(Json& j, const FavoriteItem& r);

struct FavoriteContent {
  std::string target_id;
  std::string title;
  std::string content;
  std::optional<std::string> rel_path;       // left out when absent
  std::optional<std::string> absolute_path;  // left out when absent
  std::string source_type;
  bool exists = false;
};
void to_json(Json& j, const FavoriteContent& r);

// How much of a favorite's file the list reads, and the largest file that
// `read_favorite_content` reads whole.
inline constexpr std::uint64_t kFavoriteHeadBytes = 65536;
inline constexpr std::uint64_t kFavoriteContentLimit = 8 * 1024 * 1024;

// The source type of a repository path by its folder; "external" or
// "unknown" by whether an absolute path was given too.
std::string favorite_source_type(const std::optional<std::string>& rel_path,
                                 bool has_absolute_path);
// Up to three body lines (front matter, blank and '#' lines skipped) joined
// by line feeds, cut after 200 characters.
std::string favorite_preview(std::string_view text);

// `data_dir`: the data directory, which need not exist.
Result<bool> set_favorite(const std::filesystem::path& data_dir, const AppHandle& app,
                          const std::optional<std::string>& rel_path,
                          const std::optional<std::string>& absolute_path,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& source_type, bool favorited);
Result<bool> get_favorite_status(const std::filesystem::path& data_dir,
                                 const std::optional<std::string>& rel_path,
                                 const std::optional<std::string>& absolute_path);
// Latest `favorited_at` first (texts compared byte-wise), ties by target id.
Result<std::vector<FavoriteItem>> list_favorites(const std::filesystem::path& data_dir);
Result<FavoriteContent> read_favorite_content(const std::filesystem::path& data_dir,
                                              const std::string& target_id);

}  // namespace penlore
