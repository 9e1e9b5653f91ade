/*
 * Stores favorites as one small JSON file per target and still honours two older files that hold
 * whole lists. Loading merges the three sources by target id, with the item files overriding the
 * lists. Writing touches only the item file, while removing must clear the id from all three, or
 * the next load would bring the favorite back. Ids come from normalized paths, and an item's file
 * name is the hash of its id, so a single favorite can be found without reading the folder.
 * Changes go through a folder descriptor opened after a containment check.
 */
#include "commands/favorites/favorite_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "capture/strict_json.h"
#include "commands/editor/editor_paths.h"
#include "lib/json.h"
#include "lib/record_reader.h"
#include "storage/files/contained_path.h"
#include "storage/files/data_file_read.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "utils/regular_file.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/unique_dir.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// This is the same folder that favorite_items_dir builds, written relative to the data directory
// for the containment check. The two must stay in step.
constexpr const char* kItemsFolder = "favorites/items";

Error path_error(const fs::path& path, std::string_view reason) {
  return make_error(fmt::format("{}: {}", path_text(path), reason));
}

// An ASCII letter and ':' at the start: a drive, which a repository path
// never names.
bool starts_with_drive(std::string_view component) {
  // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, so one range test
  // covers both: 'C' is 0x43 and becomes 0x63, 'c'.
  return component.size() >= 2 && ((component[0] | 0x20) >= 'a' && (component[0] | 0x20) <= 'z') &&
         component[1] == ':';
}

// A record without target_id or source_type is refused; the other members may be absent.
Result<FavoriteRecord> record_from_json(const Json& value) {
  FavoriteRecord r;
  return read_record(value, "FavoriteRecord",
                     {field("target_id", Presence::required, r.target_id),
                      field("rel_path", Presence::optional, r.rel_path),
                      field("absolute_path", Presence::optional, r.absolute_path),
                      field("title", Presence::optional, r.title),
                      field("source_type", Presence::required, r.source_type),
                      field("favorited_at", Presence::optional, r.favorited_at)},
                     std::move(r));
}

Json record_json(const FavoriteRecord& r) {
  Json j = Json::object();
  j["target_id"] = r.target_id;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  put_if_present(j, "title", r.title);
  j["source_type"] = r.source_type;
  put_if_present(j, "favorited_at", r.favorited_at);
  return j;
}

// Bytes that are not UTF-8 become the replacement character, where the default handler would
// throw.
std::string pretty_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Store files are read whole as UTF-8 text, links followed; a FIFO or device
// is refused without waiting on it, and a file above its limit by its size,
// unread: they travel through git, and a huge one must not stall the list.
// A record is a few hundred bytes; the older list files hold many.
constexpr std::uint64_t kItemFileLimit = 64 * 1024;
// This is 16 MiB, 256 times the limit of one item file.
constexpr std::uint64_t kListFileLimit = 16ull << 20;

// The folder `rel_dir` of the data directory, opened after checking that it
// lies inside the data directory through every link.
Result<UniqueFd> open_contained_dir(const fs::path& data_dir, std::string_view rel_dir) {
  // A failed check gives one general message; only a failure to open names the path and the
  // system's reason. Callers then work relative to the descriptor, so a later change of the path
  // does not redirect them.
  auto dir = resolve_contained_path(data_dir, rel_dir, PathUse::own_files);
  if (!dir) return make_error(kInvalidFavoriteItemPathMessage);
  UniqueFd fd(::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return path_error(*dir, os_error_text(errno));
  return fd;
}

// An item file's name: a dot after the first character and exactly "json"
// after the last dot.
bool is_item_file_name(std::string_view name) {
  // "ab.json" passes. ".json" fails because its dot comes first, "ab.json.tmp" because its last
  // part is "tmp", and "ab.JSON" because case counts.
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "json";
}

// The readable records of the items folder, in listing order.
Result<std::vector<FavoriteRecord>> read_item_files(const fs::path& dir) {
  std::vector<FavoriteRecord> records;
  struct stat info;
  // Before the first favorite is written there is no folder, which means no records and not an
  // error.
  if (::stat(dir.c_str(), &info) != 0) return records;
  UniqueDir listing(::opendir(dir.c_str()));
  if (!listing) return path_error(dir, os_error_text(errno));
  // Record files travel through git: one that is a link out of the folder,
  // a device or a second name of a file elsewhere is no record.
  const DataFileReader reader(dir);
  while (true) {
    // A null from readdir means the end or an error, and only a cleared errno can tell which.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry) {
      if (errno != 0) return make_error(os_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (!is_item_file_name(name)) continue;
    const fs::path path = dir / name;
    auto text = reader.read_text(path, kItemFileLimit);
    // A file that cannot be read or parsed is logged and passed over, so one bad record does not
    // hide the others. The list files are treated more strictly in read_favorite_list.
    auto record = text ? parse_favorite_record(*text) : Result<FavoriteRecord>(text.err());
    if (!record) {
      spdlog::warn("favorite record skipped: {}: {}", path_text(path), record.error());
      continue;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

// Gives one spelling to the ways of writing a repository path, so that they share one id: "
// /notes\a//./b.md " becomes "notes/a/b.md". Leading slashes are dropped before backslashes are
// converted, which is why "/notes" is accepted and "\notes" is refused.
Result<std::string> normalize_sync_rel_path(std::string_view rel_path) {
  std::string_view text = trim(rel_path);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  std::string path(text);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A text that still starts with '/' began with a backslash: a root.
  if (path.empty() || path.front() == '/') return make_error(kInvalidFavoritePathMessage);
  std::string joined;
  size_t start = 0;
  bool first = true;
  // The bound includes the size itself so that the last component is handled; `start` then moves
  // past the end and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view component = std::string_view(path).substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    // Only the first component is held to the stricter rules: "./a" and "C:/a" are refused, while
    // "a/./b" becomes "a/b" and "a/C:" is kept. A ".." is refused wherever it stands.
    const bool leading = std::exchange(first, false);
    if (component == "." && !leading) continue;
    if (component == "." || component == ".." || (leading && starts_with_drive(component))) {
      return make_error(kInvalidFavoritePathMessage);
    }
    if (!joined.empty()) joined += '/';
    joined.append(component);
  }
  // The result is never empty: the path was checked to begin with something other than '/', so its
  // first component was either joined or refused.
  return joined;
}

Result<std::string> normalize_external_path(std::string_view absolute_path) {
  const std::string text(trim(absolute_path));
  if (text.empty() || text.front() != '/') return make_error(kInvalidFavoritePathMessage);
  // realpath allocates its result, hence the free as deleter. It fails when the file does not
  // exist; the trimmed text then stands as given, so a target that has gone can still be named.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(text.c_str(), nullptr), &std::free);
  return lossy_utf8(real ? std::string_view(real.get()) : std::string_view(text));
}

Result<std::string> favorite_target_id(const std::optional<std::string>& rel_path,
                                       const std::optional<std::string>& absolute_path) {
  // A relative path wins when both are given, and an invalid one is an error, not a reason to try
  // the absolute path. The prefixes keep the two kinds apart, as in "sync:notes/a.md" and
  // "file:/tmp/a.md".
  if (rel_path) {
    auto rel = normalize_sync_rel_path(*rel_path);
    if (!rel) return rel;
    return "sync:" + *rel;
  }
  if (absolute_path) {
    auto absolute = normalize_external_path(*absolute_path);
    if (!absolute) return absolute;
    return "file:" + *absolute;
  }
  return make_error(kFavoriteTargetMissingMessage);
}

fs::path favorite_items_dir(const fs::path& data_dir) { return data_dir / "favorites" / "items"; }

// An id contains slashes and can be long; its SHA-256 in hex is a flat name of fixed length. Any
// change to the id's spelling or to the hash would leave existing item files unfound.
fs::path favorite_item_path(const fs::path& data_dir, std::string_view target_id) {
  return favorite_items_dir(data_dir) / (sha256_hex(target_id) + ".json");
}

fs::path legacy_favorites_path(const fs::path& data_dir) {
  return metadata_path(data_dir, MetadataFile::favorites_list);
}

fs::path favorites_index_path(const fs::path& data_dir) {
  return data_dir / "favorites" / "index.json";
}

std::string favorite_record_text(const FavoriteRecord& record) {
  return pretty_text(record_json(record));
}

Result<FavoriteRecord> parse_favorite_record(std::string_view text) {
  auto value = parse_unique_keys_json<Json>(text);
  if (!value) return value.err();
  return record_from_json(*value);
}

Result<std::vector<FavoriteRecord>> read_favorite_list(const fs::path& path) {
  std::vector<FavoriteRecord> records;
  struct stat info;
  // A missing list and a blank one both mean no records, since either older file may never have
  // existed.
  if (::stat(path.c_str(), &info) != 0) return records;
  auto text = DataFileReader(path.parent_path()).read_text(path, kListFileLimit);
  if (!text) return path_error(path, text.error());
  if (trim(*text).empty()) return records;
  auto value = parse_unique_keys_json<Json>(*text);
  if (!value) return path_error(path, value.error());
  if (!value->is_array()) return path_error(path, invalid_type(*value, "a sequence").message);
  records.reserve(value->size());
  for (const Json& element : *value) {
    auto record = record_from_json(element);
    // One bad element fails the whole list. prune_legacy_favorites rewrites the file from these
    // records, so skipping an element here would erase it there.
    if (!record) return path_error(path, record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

Result<std::vector<FavoriteRecord>> load_favorites(const fs::path& data_dir) {
  // Sources are inserted from the oldest form to the newest, and a later record replaces an
  // earlier one with the same id. The map also returns the records sorted by id, which
  // FavoriteLookup::contains depends on.
  std::map<std::string, FavoriteRecord> by_id;
  for (const fs::path& list : {legacy_favorites_path(data_dir), favorites_index_path(data_dir)}) {
    auto records = read_favorite_list(list);
    if (!records) return records;
    for (auto& record : *records) by_id.insert_or_assign(record.target_id, std::move(record));
  }
  auto items = read_item_files(favorite_items_dir(data_dir));
  if (!items) return items;
  for (auto& record : *items) by_id.insert_or_assign(record.target_id, std::move(record));
  std::vector<FavoriteRecord> records;
  records.reserve(by_id.size());
  for (auto& [id, record] : by_id) records.push_back(std::move(record));
  return records;
}

Status write_favorite_record(const fs::path& data_dir, const FavoriteRecord& record) {
  const fs::path items = favorite_items_dir(data_dir);
  // The check comes before the folders are created, so none is made through a link that leads out
  // of the data directory. open_contained_dir repeats it on the folder that then exists.
  if (!resolve_contained_path(data_dir, kItemsFolder, PathUse::own_files))
    return make_error(kInvalidFavoriteItemPathMessage);
  if (auto created = create_dirs(items); !created) return path_error(items, created.error());
  auto dir = open_contained_dir(data_dir, kItemsFolder);
  if (!dir) return dir.err();
  // Only the last part of this path is used for writing, relative to the open folder; the full
  // path serves the error messages.
  const fs::path path = favorite_item_path(data_dir, record.target_id);
  const std::string name = path.filename().native();
  if (auto written = overwrite_regular_file(dir->get(), name.c_str(), favorite_record_text(record),
                                            O_NOFOLLOW);
      !written) {
    return path_error(path, written.error());
  }
  return ok_status();
}

Status remove_favorite_record(const fs::path& data_dir, std::string_view target_id) {
  const fs::path path = favorite_item_path(data_dir, target_id);
  struct stat info;
  // Having no item file is not an error, because the favorite may exist only in an older list. If
  // the unlink fails, both lists are left as they were.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    auto dir = open_contained_dir(data_dir, kItemsFolder);
    if (!dir) return dir.err();
    if (::unlinkat(dir->get(), path.filename().c_str(), 0) != 0)
      return path_error(path, os_error_text(errno));
  }
  if (Status pruned = prune_legacy_favorites(data_dir, target_id, legacy_favorites_path(data_dir));
      !pruned) {
    return pruned;
  }
  return prune_legacy_favorites(data_dir, target_id, favorites_index_path(data_dir));
}

Status prune_legacy_favorites(const fs::path& data_dir, std::string_view target_id,
                              const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return ok_status();
  auto records = read_favorite_list(path);
  if (!records) return records.err();
  const size_t before = records->size();
  std::erase_if(*records, [&](const FavoriteRecord& r) { return r.target_id == target_id; });
  // When nothing matched, the file is left untouched instead of being written again with the same
  // records.
  if (records->size() == before) return ok_status();
  // The folder is derived by text alone, so `path` must be spelled beneath `data_dir`:
  // "/d/favorites/index.json" under "/d" gives "favorites".
  auto dir = open_contained_dir(data_dir,
                                path.parent_path().lexically_relative(data_dir).generic_string());
  if (!dir) return dir.err();
  const std::string name = path.filename().native();
  // Once the last record is gone the file is deleted, which read_favorite_list reads the same way
  // as an empty list.
  if (records->empty()) {
    if (::unlinkat(dir->get(), name.c_str(), 0) != 0) return path_error(path, os_error_text(errno));
    return ok_status();
  }
  Json list = Json::array();
  for (const auto& record : *records) list.push_back(record_json(record));
  if (auto written =
          overwrite_regular_file(dir->get(), name.c_str(), pretty_text(list), O_NOFOLLOW);
      !written) {
    return path_error(path, written.error());
  }
  return ok_status();
}

FavoriteLookup::FavoriteLookup(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

Result<bool> FavoriteLookup::contains(const std::string& target_id) {
  struct stat info;
  // The item file is looked for on each call, so a favorite written after the ids were loaded is
  // still found, and a hit costs no loading.
  if (::stat(favorite_item_path(data_dir_, target_id).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    return true;
  }
  // The first miss loads the ids and later misses reuse them, so changes made to the lists
  // afterwards are not seen by this object. A failed load leaves the cache unset, and the next
  // call tries again.
  if (!loaded_) {
    auto records = load_favorites(data_dir_);
    if (!records) return records.err();
    loaded_.emplace();
    for (auto& record : *records) loaded_->push_back(std::move(record.target_id));
  }
  // The search needs sorted ids; they keep the order in which load_favorites returned them.
  return std::binary_search(loaded_->begin(), loaded_->end(), target_id);
}

// Takes the last component without its final extension: "/a/b.tar.md" gives "b.tar", and
// "/a/b.md/" still gives "b".
std::string default_favorite_title(std::string_view path) {
  // The last component as the platform reads it: empty components and "."
  // after the first are not components.
  std::string_view last;
  bool any = false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    const bool leading = start == 0;
    start = end + 1;
    if (component.empty() || (component == "." && !leading)) continue;
    last = component;
    any = true;
  }
  // With no usable name, as in "/" or "a/..", the whole path is the title.
  if (!any || last == "." || last == "..") return std::string(path);
  const size_t dot = last.rfind('.');
  // A dot in first place does not start an extension, so ".profile" keeps its full name. A blank
  // stem, as in " .md", falls back to the whole path below.
  const std::string stem =
      lossy_utf8(dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot));
  if (trim(stem).empty()) return std::string(path);
  return stem;
}

}  // namespace penlore
