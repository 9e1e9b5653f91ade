/*
 * Lists a folder by one of two routes that end in the same entry builder. The index route brings
 * the folder's rows up to date, takes one page of paths from them and reads just those files; the
 * disk route walks the folder, reads the head of each listed file, sorts and cuts. The paged
 * command tries the index first and turns to the disk when the index fails or yields fewer entries
 * than its own total promises. Mirrored configuration folders are refreshed before either route
 * looks at them.
 */
#include "commands/files/listing.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "commands/ai/config_mirror.h"
#include "commands/command_rows.h"
#include "commands/files/index_after_write.h"
#include "commands/files/markdown.h"
#include "commands/notes/note_changes.h"
#include "lib/json.h"
#include "storage/files/contained_path.h"
#include "storage/files/document_time.h"
#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/index/database.h"
#include "storage/index/database_queries.h"
#include "storage/index/document_fields.h"
#include "storage/index/index_keeper.h"
#include "storage/index/index_recovery.h"
#include "utils/datetime.h"
#include "utils/saturating.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

constexpr size_t kNotePreviewLines = 3;
constexpr size_t kNotePreviewChars = 200;
// Used by the disk filter and by the index filter alike, so that both routes split the clips in
// the same way.
constexpr std::string_view kScreenshotSource = "clipboard-image";

// Makes "clips", "/clips" and "clips/" name the same folder; slashes inside the path stay.
std::string_view trim_slashes(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

bool is_clips_folder(std::string_view folder) { return trim_slashes(folder) == "clips"; }

// The folder to list: inside the data directory with links resolved, so that
// a folder that is a link leading out is never entered.
std::optional<fs::path> listed_folder(const fs::path& root, std::string_view folder) {
  auto dir = resolve_contained_path(root, trim_slashes(folder), PathUse::read);
  if (!dir) return std::nullopt;
  return std::move(*dir);
}

bool is_listed_extension(const fs::path& path, std::string_view folder) {
  if (is_markdown_name(path.native())) return true;
  const auto ext = path.extension();
  return folder.starts_with("cursor-config") && (ext == ".json" || ext == ".mdc");
}

// A clip without a source compares unequal, so it counts as a text clip.
bool is_screenshot_clip(std::string_view head) {
  return front_matter_value(head, "source") == kScreenshotSource;
}

// Entries shown by their picture: screenshot clips, and the notes that an
// import writes beside an imported image.
bool shows_picture(std::string_view head) {
  // An import needs the image type as well; other imported notes keep their text preview.
  const auto source = front_matter_value(head, "source");
  return source == kScreenshotSource ||
         (source == "import" && front_matter_value(head, "type") == "image");
}

// The sort is stable, so entries with the same activity time keep the order they were collected
// in.
void sort_newest_first(std::vector<NoteEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const NoteEntry& a, const NoteEntry& b) {
    return a.modified_ts > b.modified_ts;
  });
}

// Fills in the page's numbers; the entries passed in are already the page's own. An offset beyond
// the end becomes the total, so offset 50 of 20 reports 20 and no more pages. The saturating sum
// keeps a huge limit from wrapping round to a small number and claiming that more follows.
NotePage cut_page(std::vector<NoteEntry> entries, uint64_t total, uint64_t offset, uint64_t limit) {
  NotePage page;
  page.total = total;
  page.offset = std::min(offset, total);
  page.limit = limit;
  page.has_more = saturating_add(page.offset, limit) < total;
  page.entries = std::move(entries);
  return page;
}

// The disk listing of already collected elements.
NotePage page_from_elements(const fs::path& root, std::string_view folder,
                            const std::vector<FileElement>& elements, uint64_t offset,
                            uint64_t limit, std::optional<ClipKind> kind) {
  // A clip kind has no effect in any other folder.
  const bool filter = kind && is_clips_folder(folder);
  std::vector<NoteEntry> entries;
  entries.reserve(elements.size());
  for (const FileElement& element : elements) {
    // The head is read once and serves both the filter and the entry. Each file has to be read
    // before the cut, because the sort key is the entry's activity time, which is worked out from
    // the head.
    const std::string head = read_file_head(root, element.path);
    // Filtering comes before counting, so the total covers the clips of the wanted kind and paging
    // matches what is shown.
    if (filter && is_screenshot_clip(head) != (*kind == ClipKind::image)) continue;
    entries.push_back(read_file_entry(root, element, head));
  }
  sort_newest_first(entries);
  const uint64_t total = entries.size();
  // With 25 entries, offset 20 and limit 10, first is 20 and count is 5. An offset past the end
  // gives first 25 and count 0, so the iterators below stay in range.
  const size_t first = static_cast<size_t>(std::min(offset, total));
  const size_t count = static_cast<size_t>(std::min<uint64_t>(limit, total - first));
  std::vector<NoteEntry> page(std::make_move_iterator(entries.begin() + first),
                              std::make_move_iterator(entries.begin() + first + count));
  return cut_page(std::move(page), total, offset, limit);
}

// Brings the folder's rows up to date (building the index when it never was)
// and reads one page of them.
Result<FolderPage> load_index_page(SqliteDb& db, const fs::path& root, std::string_view folder,
                                   uint64_t offset, uint64_t limit,
                                   std::optional<SourceFilter> source) {
  // The refresh must come first, or the page would be read from rows that miss recent changes.
  if (auto s = bring_folder_up_to_date(db, root, folder); !s) return s.err();
  return list_folder_page(db, folder, offset, limit, source);
}

// The entry of an index row's file; nothing when the file is gone.
std::optional<NoteEntry> index_row_to_entry(const fs::path& root, std::string_view rel_path) {
  // A row whose path cannot be joined to the data directory is treated like one whose file is
  // gone.
  auto full = join_data_path(root, rel_path);
  if (!full) return std::nullopt;
  auto element = stat_file(*full);
  if (!element) return std::nullopt;
  return read_file_entry(root, *element);
}

// Copies the assistant's files into their mirror before it is listed, so
// that the listing shows fresh copies.
void refresh_mirror(const fs::path& root, std::string_view folder) {
  // The test is on the prefix, so listing a subfolder of a mirror refreshes it too.
  if (folder.starts_with("claude-config")) mirror_claude_config(root);
  if (folder.starts_with("cursor-config")) mirror_cursor_config(root);
}

}  // namespace

// An absent value equals neither word and so selects no kind.
std::optional<ClipKind> parse_clip_kind(const std::optional<std::string>& value) {
  if (value == "text") return ClipKind::text;
  if (value == "image") return ClipKind::image;
  return std::nullopt;
}

uint64_t settle_page_size(std::optional<uint64_t> limit) {
  if (!limit) return kDefaultPageSize;
  return std::clamp<uint64_t>(*limit, 1, kMaxPageSize);
}

// Headings and blank lines are skipped and do not count towards the limit: "# Plan", "", "Buy
// milk", "Call Ann" gives "Buy milk" and "Call Ann" on two lines.
std::string note_preview(std::string_view body) {
  std::string preview;
  size_t taken = 0;
  size_t start = 0;
  // The last line may lack a line feed: its end is then the body's size and start becomes size +
  // 1, which ends the loop.
  while (taken < kNotePreviewLines && start <= body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    // A carriage return stays on its line.
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    // Any line that begins with "#" is dropped, with or without a blank after it, so a line that
    // starts with "#tag" never shows.
    if (line.starts_with('#') || trim(line).empty()) continue;
    // The count is tested before it is raised, so the first line gets no line feed in front of it.
    if (taken++) preview += '\n';
    preview += line;
  }
  return std::string(first_chars(preview, kNotePreviewChars));
}

NoteEntry read_file_entry(const fs::path& root, const FileElement& element) {
  return read_file_entry(root, element, read_file_head(root, element.path));
}

// Everything but the size, the path and the picture's version is worked out from the head and the
// element, so the file is not opened again. An entry gets either a picture or a text preview, not
// both.
NoteEntry read_file_entry(const fs::path& root, const FileElement& element, std::string_view head) {
  NoteEntry entry;
  entry.path = repo_relative_text(root, element.path);
  const std::string body = strip_front_matter(head);
  std::optional<std::string> image;
  // When the body links no picture, this stays empty and the entry falls back to its text preview.
  if (shows_picture(head)) image = markdown_image_target(body);
  if (image) {
    // The link is relative to the note's folder while the page wants a path from the data
    // directory: "clips/a.md" linking "img/b.png" gives "clips/img/b.png". A note at the top level
    // uses the target unchanged.
    const size_t slash = entry.path.rfind('/');
    std::string linked = slash == std::string::npos || slash == 0
                             ? *image
                             : entry.path.substr(0, slash) + "/" + *image;
    // Done before the file is looked up, since a backslash is an ordinary character in a POSIX
    // file name and the lookup would miss.
    std::replace(linked.begin(), linked.end(), '\\', '/');
    struct stat info;
    // lstat describes a link itself and does not follow it. If it fails, only the version is left
    // out; the picture's path is still reported.
    if (::lstat((root / linked).c_str(), &info) == 0) {
      // Nanoseconds are padded to nine digits, so 5 ns and 2048 bytes at second 1700000000 give
      // "1700000000.000000005-2048".
      entry.preview_image_version = fmt::format("{}.{:09}-{}", info.st_mtim.tv_sec,
                                                info.st_mtim.tv_nsec, info.st_size);
    }
    entry.preview_image = std::move(linked);
  } else {
    entry.preview = note_preview(body);
  }
  entry.title = front_matter_value(head, "title");
  entry.model = front_matter_value(head, "model");
  entry.messages = front_matter_value(head, "messages");
  entry.name = derive_title(element.path, head);
  // The text and the sort key come from one result, so the time shown and the order of the list
  // agree.
  const ActivityTime time = document_time(head, element.mtime);
  entry.modified = time.activity_at;
  entry.modified_ts = time.activity_ts;
  entry.source_type = std::string(source_type_for_folder(entry.path).value_or("note"));
  entry.size = element.size;
  return entry;
}

// The callback answers ok for every file, so one that cannot be examined is left out without
// ending the walk. The walk's own failure is dropped, and what was found up to then is returned.
std::vector<FileElement> collect_folder_files(const fs::path& root, std::string_view folder) {
  auto dir = listed_folder(root, folder);
  if (!dir) return {};
  std::vector<FileElement> elements;
  (void)walk_files(*dir, [&](const fs::path& path) -> Status {
    if (!is_listed_extension(path, folder)) return ok_status();
    if (auto element = stat_file(path)) elements.push_back(std::move(*element));
    return ok_status();
  });
  // The cap goes by modification time, which is already known here, so the files beyond it never
  // have their heads read. The order left behind is by that time, not by activity; callers sort
  // again.
  if (folder == "imports" && elements.size() > kImportsListingCap) {
    std::stable_sort(elements.begin(), elements.end(),
                     [](const FileElement& a, const FileElement& b) { return a.mtime > b.mtime; });
    elements.resize(kImportsListingCap);
  }
  return elements;
}

NotePage list_folder_from_disk(const fs::path& root, std::string_view folder, uint64_t offset,
                               uint64_t limit, std::optional<ClipKind> kind) {
  return page_from_elements(root, folder, collect_folder_files(root, folder), offset, limit, kind);
}

std::vector<NoteEntry> list_files(const fs::path& root, const std::string& folder) {
  // A mirror creates its folder: without a data directory it would create
  // that too. The listing never fails, so the answer is just empty.
  std::error_code ec;
  if (!fs::exists(root, ec)) return {};
  // Has to run before the files are collected, or the listing would show the previous copies.
  refresh_mirror(root, folder);
  std::vector<NoteEntry> entries;
  for (const FileElement& element : collect_folder_files(root, folder)) {
    entries.push_back(read_file_entry(root, element));
  }
  sort_newest_first(entries);
  return entries;
}

// Each fallback stays inside this function: an index failure is logged and answered from the disk,
// so the caller still gets a page and no error.
Result<NotePage> list_files_page(const fs::path& root, const std::string& folder,
                                 std::optional<uint64_t> offset_arg,
                                 std::optional<uint64_t> limit_arg,
                                 std::optional<std::string> clip_kind) {
  refresh_mirror(root, folder);
  const uint64_t limit = settle_page_size(limit_arg);
  const uint64_t offset = offset_arg.value_or(0);
  const std::optional<ClipKind> kind = parse_clip_kind(clip_kind);
  // A folder that cannot be resolved is answered before the index is opened; with a total of 0 the
  // reported offset becomes 0 too.
  if (!listed_folder(root, folder)) return cut_page({}, 0, offset, limit);
  // The clips of one kind come from the index by their front matter's source.
  std::optional<SourceFilter> source;
  if (kind && is_clips_folder(folder))
    source = SourceFilter{kScreenshotSource, *kind == ClipKind::image};

  Result<FolderPage> rows = with_index(
      root, [&](SqliteDb& db) { return load_index_page(db, root, folder, offset, limit, source); });
  if (!rows) {
    spdlog::warn(
        "list_files_page index load failed for folder '{}', falling back to filesystem: {}", folder,
        rows.error());
    return list_folder_from_disk(root, folder, offset, limit, kind);
  }

  std::vector<NoteEntry> entries;
  std::vector<std::string> vanished;
  for (const auto& [rel_path, activity_ts] : rows->entries) {
    // The entry is built from the file as it is now; the row supplies only the path and the order.
    if (auto entry = index_row_to_entry(root, rel_path)) {
      entries.push_back(std::move(*entry));
    } else {
      vanished.push_back(rel_path);
    }
  }
  // Rows of files that are gone would keep pages short until the next
  // refresh of the folder.
  if (!vanished.empty()) unindex_paths(root, vanished);

  // The total still counts the rows that vanished, so a page that lost some comes out shorter than
  // expected below.
  NotePage page = cut_page(std::move(entries), rows->total, offset, limit);
  // The offset was held to the total, so the subtraction cannot wrap. With total 25, offset 20 and
  // limit 10, five entries are expected, and four would send the request to the disk. A page past
  // the end expects none and stays with the index.
  const uint64_t expected = std::min(limit, page.total - page.offset);
  if (page.entries.size() < expected) {
    // The index is behind the disk: answer from the files themselves.
    auto elements = collect_folder_files(root, folder);
    if (!elements.empty()) return page_from_elements(root, folder, elements, offset, limit, kind);
  }
  return page;
}

// The preview is written even for an entry shown by its picture, where it is an empty string;
// absent optional fields have no key at all.
void to_json(Json& j, const NoteEntry& r) {
  j = Json::object();
  j["name"] = r.name;
  j["path"] = r.path;
  j["source_type"] = r.source_type;
  j["modified"] = r.modified;
  j["size"] = r.size;
  j["preview"] = r.preview;
  j["modifiedTs"] = r.modified_ts;
  put_if_present(j, "preview_image", r.preview_image);
  put_if_present(j, "preview_image_version", r.preview_image_version);
  put_if_present(j, "title", r.title);
  put_if_present(j, "model", r.model);
  put_if_present(j, "messages", r.messages);
}

PENLORE_JSON_RECORD(NotePage, entries, total, offset, limit, has_more)

void register_listing_commands(CommandTable& table) {
  table.add({
      long_command("list_files", list_files, injected_data_path(), arg<std::string>("folder")),
      long_command("list_files_page", list_files_page, injected_data_dir(),
                   arg<std::string>("folder"), opt<std::uint64_t>("offset"),
                   opt<std::uint64_t>("limit"), opt<std::string>("clipKind")),
  });
}

}  // namespace penlore
