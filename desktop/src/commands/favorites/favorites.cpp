/*
 * Turns stored favorite records into what the interface shows, and marks or unmarks a file.
 * Listing and reading share one path: the records are loaded from the store, each is resolved to a
 * file, the file is checked with stat and read up to a bound, and the title is derived from its
 * text. Marking runs the other way: the arguments are normalised into a record, the store is
 * changed, and only when that has succeeded is the change handed to `after_write`. Nothing is kept
 * between calls, so each command sees the store as it is on disk.
 */
#include "commands/favorites/favorites.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/files/after_write.h"
#include "lib/json.h"
#include "storage/files/contained_path.h"
#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"
#include "sync/working_tree/data_dir_reader.h"
#include "utils/datetime.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {

// The two records leave an absent path out instead of writing null.

void to_json(Json& j, const FavoriteItem& r) {
  j = Json::object();
  j["target_id"] = r.target_id;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  j["title"] = r.title;
  j["source_type"] = r.source_type;
  j["favorited_at"] = r.favorited_at;
  j["modified"] = r.modified;
  j["preview"] = r.preview;
  j["exists"] = r.exists;
  j["is_external"] = r.is_external;
}

void to_json(Json& j, const FavoriteContent& r) {
  j = Json::object();
  j["target_id"] = r.target_id;
  j["title"] = r.title;
  j["content"] = r.content;
  put_if_present(j, "rel_path", r.rel_path);
  put_if_present(j, "absolute_path", r.absolute_path);
  j["source_type"] = r.source_type;
  j["exists"] = r.exists;
}

namespace {

constexpr size_t kFavoritePreviewLines = 3;
constexpr size_t kFavoritePreviewChars = 200;

// The favorite's file: the data directory's file for a usable relative path,
// else the stored absolute path as it stands.
// A repository favorite goes through the same checked join as `read_file`:
// records and files travel through git, and a link committed as
// "notes/x.md -> ../../../.ssh/id_ed25519" must not lead a preview out of
// the data directory: the list shows such a favorite as missing, and its
// content is refused with the join's text.
Result<fs::path> resolve_favorite_file(const fs::path& data_dir, const FavoriteRecord& record) {
  // The stored path is normalised again because the record may not have been written by
  // `set_favorite`. A path that fails this falls through to the absolute path, while a failure of
  // the join is returned at once.
  if (record.rel_path) {
    if (auto rel = normalize_sync_rel_path(*record.rel_path)) {
      return resolve_contained_path(data_dir, *rel, PathUse::read);
    }
  }
  if (record.absolute_path) return fs::path(*record.absolute_path);
  return make_error(kFavoriteTargetMissingMessage);
}

// Reads the favorite's file: a repository file through the data
// directory's reader (no second name of a file elsewhere, no device), an
// outside file as a regular file where it stands; never more than `limit`.
Result<BoundedRead> read_favorite_file(const fs::path& data_dir, const FavoriteRecord& record,
                                       const fs::path& file, std::uint64_t limit, OverLimit over) {
  if (record.rel_path) return data_dir_reader(data_dir).read(file, limit, over);
  return read_regular_file(file, limit, over);
}

// An empty `text`, as for a missing file, has no front matter title, so the stored title and then
// the path decide. The target id is the last resort, which keeps a record without any path
// nameable.
std::string favorite_display_title(const FavoriteRecord& record, std::string_view text) {
  // The trim only tests for a blank title; the title itself is returned as the front matter gave
  // it.
  if (auto title = front_matter_value(text, "title"); title && !trim(*title).empty()) return *title;
  if (record.title) return *record.title;
  // A file of the data directory is called what every other view calls it
  // (a scratch note by its first line, not by its date).
  if (record.rel_path) return derive_title(fs::path(*record.rel_path), text);
  if (record.absolute_path) return default_favorite_title(*record.absolute_path);
  return record.target_id;
}

// Whole seconds only; the nanoseconds of the modification time are dropped.
std::string modification_text(const struct stat& info) {
  using namespace std::chrono;
  return timestamp_text(
      TimePoint(duration_cast<TimePoint::duration>(seconds(info.st_mtim.tv_sec))));
}

// Nothing when stat fails, which lets `list_item` go on to its next source for the time.
std::optional<std::string> modification_text(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return modification_text(info);
}

// Blank counts as absent, so the caller's default applies: " clip " gives "clip", while "   "
// gives nothing.
std::optional<std::string> trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Has no failure result: a favorite whose file cannot be resolved, found or read still gets its
// row, with an empty preview. It empties `record` by moving from it, so the caller must not use
// the record afterwards.
FavoriteItem list_item(const fs::path& data_dir, FavoriteRecord& record) {
  FavoriteItem item;
  const auto file = resolve_favorite_file(data_dir, record);
  std::string head;
  std::optional<std::string> file_time;
  struct stat info;
  if (file && ::stat(file->c_str(), &info) == 0) {
    // Taken before the check for a regular file, so a folder at the path still supplies a time
    // although it is shown as missing.
    file_time = modification_text(info);
    item.exists = S_ISREG(info.st_mode);
    if (item.exists) {
      auto read = read_favorite_file(data_dir, record, *file, kFavoriteHeadBytes, OverLimit::head);
      // A read that fails for a reason other than refusal leaves `exists` true and `head` empty;
      // the title then comes from the record or path.
      if (read) {
        head = lossy_utf8(read->bytes);
      } else if (DataFileReader::refused(read.err())) {
        // A second name of a file elsewhere is shown as missing, as a link
        // out of the data directory is.
        item.exists = false;
      }
    }
  }
  item.title = favorite_display_title(record, head);
  // `set_favorite` stores no time, so the item file's own modification time usually stands in for
  // it. A favorite known only from a list file has no item file and takes the time of the
  // favorite's file; with none of these the text stays empty.
  if (record.favorited_at) {
    item.favorited_at = *record.favorited_at;
  } else if (auto item_time = modification_text(favorite_item_path(data_dir, record.target_id))) {
    item.favorited_at = std::move(*item_time);
  } else if (file_time) {
    item.favorited_at = *file_time;
  }
  item.modified = file_time ? *file_time : item.favorited_at;
  item.preview = favorite_preview(head);
  item.is_external = !record.rel_path;
  // The moves come last because the title, the times and `is_external` above still read the
  // record.
  item.target_id = std::move(record.target_id);
  item.rel_path = std::move(record.rel_path);
  item.absolute_path = std::move(record.absolute_path);
  item.source_type = std::move(record.source_type);
  return item;
}

}  // namespace

// The slash is part of each prefix, so "notes/a.md" is a "note" but "notes-old/a.md" matches no
// folder. Without a match the absolute path decides: "external" with one, "unknown" without.
std::string favorite_source_type(const std::optional<std::string>& rel_path,
                                 bool has_absolute_path) {
  static constexpr std::pair<std::string_view, const char*> kFolders[] = {
      {"conversations/", "conversation"},
      {"clips/", "clip"},
      {"plans/", "plan"},
      {"imports/", "import"},
      {"claude-config/", "config"},
      {"cursor-config/", "config"},
      {"notes/", "note"},
  };
  if (rel_path) {
    for (const auto& [prefix, type] : kFolders) {
      if (rel_path->starts_with(prefix)) return type;
    }
  }
  return has_absolute_path ? "external" : "unknown";
}

std::string favorite_preview(std::string_view text) {
  const std::string body = strip_front_matter(text);
  std::string preview;
  size_t lines = 0;
  size_t start = 0;
  // For "# Title\n\nOne\r\n  Two\n" the heading and the blank line are passed over without
  // counting, and the result is "One\nTwo".
  while (start < body.size() && lines < kFavoritePreviewLines) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string_view line = std::string_view(body).substr(start, end - start);
    // After a last line without a line feed this is one past the end of the body, which ends the
    // loop.
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    // Counts the line and puts a line feed before each kept line but the first, so the preview
    // never ends in one.
    if (lines++ > 0) preview += '\n';
    preview.append(line);
  }
  return std::string(first_chars(preview, kFavoritePreviewChars));
}

Result<bool> set_favorite(const fs::path& data_dir, const AppHandle& app,
                          const std::optional<std::string>& rel_path,
                          const std::optional<std::string>& absolute_path,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& source_type, bool favorited) {
  // Fails when neither path is given, which is what makes the dereference of `absolute` for the
  // label below valid.
  auto target_id = favorite_target_id(rel_path, absolute_path);
  if (!target_id) return target_id.err();
  std::optional<std::string> rel;
  std::optional<std::string> absolute;
  if (rel_path) {
    auto normalized = normalize_sync_rel_path(*rel_path);
    if (!normalized) return normalized.err();
    rel = std::move(*normalized);
  }
  // Checked even when a relative path is given too: an unusable absolute path refuses the whole
  // call before the store is touched.
  if (absolute_path) {
    auto normalized = normalize_external_path(*absolute_path);
    if (!normalized) return normalized.err();
    absolute = std::move(*normalized);
  }
  // A copy, since `rel` and `absolute` are moved into the record before the commit message is
  // built.
  const std::string label = rel ? *rel : *absolute;
  if (!favorited) {
    if (Status removed = remove_favorite_record(data_dir, *target_id); !removed)
      return removed.err();
  } else {
    FavoriteRecord record;
    record.target_id = *target_id;
    // A title matters only for an outside file: a repository file shows its
    // own title.
    if (absolute) record.title = trimmed_text(title);
    auto given_type = trimmed_text(source_type);
    // Must run before the two moves below, because the default type is worked out from `rel` and
    // `absolute`.
    record.source_type =
        given_type ? std::move(*given_type) : favorite_source_type(rel, absolute.has_value());
    record.rel_path = std::move(rel);
    record.absolute_path = std::move(absolute);
    if (Status written = write_favorite_record(data_dir, record); !written) return written.err();
  }
  // Reached only after the store call succeeded. No file is listed as written or removed, since
  // the favorite's own file did not change.
  WriteChange change;
  change.commit_message = fmt::format("{}: {}", favorited ? "favorite" : "unfavorite", label);
  change.favorites_changed = true;
  change.app = app;
  after_write(data_dir, std::move(change));
  return favorited;
}

Result<bool> get_favorite_status(const fs::path& data_dir,
                                 const std::optional<std::string>& rel_path,
                                 const std::optional<std::string>& absolute_path) {
  auto target_id = favorite_target_id(rel_path, absolute_path);
  if (!target_id) return target_id.err();
  return FavoriteLookup(data_dir).contains(*target_id);
}

Result<std::vector<FavoriteItem>> list_favorites(const fs::path& data_dir) {
  auto records = load_favorites(data_dir);
  if (!records) return records.err();
  std::vector<FavoriteItem> items;
  items.reserve(records->size());
  for (auto& record : *records) items.push_back(list_item(data_dir, record));
  // The records arrive by ascending target id and the sort is stable, which gives ties their
  // order. An empty time compares lowest and so ends up last.
  std::stable_sort(items.begin(), items.end(), [](const FavoriteItem& a, const FavoriteItem& b) {
    return a.favorited_at > b.favorited_at;
  });
  return items;
}

Result<FavoriteContent> read_favorite_content(const fs::path& data_dir,
                                              const std::string& target_id) {
  // Loads the whole store instead of one item file, because the id may be held only by one of the
  // older list files.
  auto records = load_favorites(data_dir);
  if (!records) return records.err();
  auto found = std::find_if(records->begin(), records->end(),
                            [&](const FavoriteRecord& r) { return r.target_id == target_id; });
  if (found == records->end()) return make_error("Favorite not found");
  FavoriteRecord& record = *found;
  const auto file = resolve_favorite_file(data_dir, record);
  if (!file) return file.err();
  FavoriteContent content;
  struct stat info;
  // A missing file is no error: the result has `exists` false, empty content and a title from the
  // record. Only a path that cannot be resolved fails, above.
  content.exists = ::stat(file->c_str(), &info) == 0 && S_ISREG(info.st_mode);
  if (content.exists) {
    auto read = read_favorite_file(data_dir, record, *file, kFavoriteContentLimit, OverLimit::skip);
    if (!read) return read.err();
    if (read->over_limit) {
      // Whole division rounds down, so a file of 9,000,000 bytes is reported as "8 MB; max 8 MB".
      return make_error(fmt::format("File too large to preview ({} MB; max {} MB).",
                                    read->size / (1024 * 1024),
                                    kFavoriteContentLimit / (1024 * 1024)));
    }
    content.content = lossy_utf8(read->bytes);
  }
  // Needs the content read above and must precede the moves out of the record.
  content.title = favorite_display_title(record, content.content);
  content.target_id = std::move(record.target_id);
  content.rel_path = std::move(record.rel_path);
  content.absolute_path = std::move(record.absolute_path);
  content.source_type = std::move(record.source_type);
  return content;
}

void register_favorite_commands(CommandTable& table) {
  // The bindings stand in the order of each function's parameters; a new parameter needs its
  // binding at the same position.
  table.add({
      quick_command("set_favorite", set_favorite, injected_data_path(), injected_app(),
                    opt<std::string>("relPath"), opt<std::string>("absolutePath"),
                    opt<std::string>("title"), opt<std::string>("sourceType"),
                    arg<bool>("favorited")),
      quick_command("get_favorite_status", get_favorite_status, injected_data_path(),
                    opt<std::string>("relPath"), opt<std::string>("absolutePath")),
      quick_command("list_favorites", list_favorites, injected_data_path()),
      quick_command("read_favorite_content", read_favorite_content, injected_data_path(),
                    arg<std::string>("targetId")),
  });
}

}  // namespace penlore
