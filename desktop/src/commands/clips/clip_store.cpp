/*
 * Writes copied text and images as files in one folder per local date, and finds, counts and
 * removes clips already there. A save reads the time once, opens the date's folder, creates its
 * files under a free name, fills them and then hands the change to `after_write`. With `by_event`,
 * a path is claimed before it is touched, then sealed when its content is complete or released
 * when the step fails. Saves share no state in memory: exclusive creation in the file system keeps
 * two saves of the same second apart.
 */
#include "commands/clips/clip_store.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "commands/files/after_write.h"
#include "commands/files/tree_walk.h"
#include "lib/announced_files.h"
#include "lib/clock.h"
#include "lib/data_dir.h"
#include "lib/json.h"
#include "secrets/redact.h"
#include "storage/files/contained_path.h"
#include "storage/files/data_file_read.h"
#include "storage/files/files.h"
#include "storage/files/new_file.h"
#include "storage/index/document_fields.h"
#include "utils/datetime.h"
#include "utils/folder_walk.h"
#include "utils/local_time_format.h"
#include "utils/png_image.h"
#include "utils/regular_file.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/unique_fd.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(ClipSaveResult, saved, path, preview, timestamp)

namespace {

// A clip change's follow-up: clips are committed quietly.
void follow_clip_change(const fs::path& data_dir, std::vector<std::string> written,
                        std::vector<std::string> removed, std::string commit_message) {
  // Paths are relative to the data directory. The callers here fill one list and leave the other
  // empty: a save names its Markdown file, a removal the deleted one.
  WriteChange change;
  change.written = std::move(written);
  change.removed = std::move(removed);
  change.commit_message = std::move(commit_message);
  change.report = CommitReport::quiet;
  after_write(data_dir, std::move(change));
}

// Bounds the file name too: 30 characters are at most 120 bytes of UTF-8, so time, suffix and
// extension still fit in the 255 bytes Linux file systems commonly allow.
constexpr size_t kTitleChars = 30;
constexpr size_t kClipPreviewChars = 80;
// More clips of one name in one second than anyone copies.
constexpr int kMaxNameSuffix = 10000;

// The "---" must stay on the very first line, or `clip_body` takes the front matter for content
// and no duplicate is found. The blank line and the final line break added around the text are
// trimmed away in that comparison.
constexpr const char* kTextClipTemplate =
    "---\ndate: {}\nsource: clipboard\nchars: {}\n---\n\n{}\n";
constexpr const char* kScreenshotTemplate =
    "---\ndate: {}\nsource: clipboard-image\nwidth: {}\nheight: {}\n---\n\n![screenshot]({})\n";

// The local time of one save, read once.
struct SaveTime {
  std::string date;  // "%Y-%m-%d"
  std::string time;  // "%H-%M-%S"
  std::string stamp;
  std::string clock;  // "%H:%M:%S"
};

// All four texts come from one reading of the clock, so a save at midnight cannot land in one
// day's folder with the other day's time in its name.
SaveTime save_time() {
  const TimePoint t = clock_now();
  return SaveTime{format_local_time(t, "%Y-%m-%d"), format_local_time(t, "%H-%M-%S"),
                  timestamp_text(t), format_local_time(t, "%H:%M:%S")};
}

// The date's folder of the clips folder, checked to lie inside the data
// directory through every link, created, and opened. With `notice` by event,
// the folders it creates are claimed as announced.
Result<UniqueFd> open_date_folder(const fs::path& data_dir, const std::string& date,
                                  ClipNotice notice) {
  auto folder = resolve_contained_path(data_dir, "clips/" + date);
  if (!folder) return folder.err();
  std::vector<fs::path> claimed;
  if (notice == ClipNotice::by_event) {
    // Parent before child, and only folders that do not exist yet: one that is already there, or
    // cannot be looked up, is not claimed.
    for (const fs::path& made : {data_dir / "clips", data_dir / "clips" / date}) {
      std::error_code ec;
      if (fs::exists(made, ec) || ec) continue;
      claim_announced_file(made);
      claimed.push_back(made);
    }
  }
  Status created = create_dirs(*folder);
  // Claims are settled before the error is returned, so a failed creation leaves none open.
  for (const fs::path& made : claimed) {
    if (created) seal_announced_file(made);
    else release_announced_file(made);
  }
  if (!created) return created.err();
  // New files are later created relative to this descriptor, so they go into the folder opened
  // here even if its name comes to lead elsewhere.
  UniqueFd fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return make_error(os_error_text(errno));
  return fd;
}

struct NewFiles {
  std::string stem;
  // The index matches the extension list given to `create_free_names`: for a screenshot 0 is the
  // PNG file and 1 the Markdown file.
  std::vector<UniqueFd> fds;  // one per extension, in order
};

// Where a save creates its files: the open date folder, and, when the save
// is announced by event, that folder's path as the file watcher sees it.
struct ClipFolder {
  // Borrowed, not owned: the `UniqueFd` it was taken from must outlive this object.
  int fd;
  // When empty, `claim`, `seal` and `release` do nothing, so callers need not ask which kind of
  // notice is in use.
  std::optional<fs::path> announced;

  void claim(const std::string& name) const {
    if (announced) claim_announced_file(*announced / name);
  }
  void seal(const std::string& name) const {
    if (announced) seal_announced_file(*announced / name);
  }
  void release(const std::string& name) const {
    if (announced) release_announced_file(*announced / name);
  }
};

// Creates one new file per extension, all on the same stem: `stem`, else
// "stem-1", "stem-2", ... the first one free for every extension.
Result<NewFiles> create_free_names(const ClipFolder& folder, const std::string& stem,
                                   const std::vector<const char*>& extensions) {
  const int dir = folder.fd;
  // If "10-15-00-screenshot.png" is free but its ".md" is taken, the PNG just made is removed and
  // both are tried again as "10-15-00-screenshot-1".
  for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
    NewFiles files;
    files.stem = suffix == 0 ? stem : fmt::format("{}-{}", stem, suffix);
    bool taken = false;
    for (const char* extension : extensions) {
      const std::string name = files.stem + extension;
      folder.claim(name);
      // O_EXCL makes the test for a free name and the creation one step; it also refuses a name
      // held by a link, even one that leads nowhere.
      UniqueFd fd(
          ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd.valid()) {
        files.fds.push_back(std::move(fd));
        continue;
      }
      // Kept at once, since the release and the unlinks below may overwrite errno.
      const int error = errno;
      folder.release(name);
      // Give back what this stem made so far.
      for (size_t i = 0; i < files.fds.size(); ++i) {
        ::unlinkat(dir, (files.stem + extensions[i]).c_str(), 0);
        folder.release(files.stem + extensions[i]);
      }
      // Only a taken name is worth another suffix; an error such as a full disk or a missing
      // permission ends the search.
      if (error != EEXIST) return make_error(os_error_text(error));
      taken = true;
      break;
    }
    if (!taken) return files;
  }
  return make_error(os_error_text(EEXIST));
}

// Writes a new clip file's content (`fill_new_file`) and seals it; a file
// that cannot be written whole is removed and its name given back.
Status fill_clip_file(const ClipFolder& folder, const std::string& name, UniqueFd& fd,
                      std::string_view content) {
  // The descriptor is moved away here, so the caller's `fd` must not be used afterwards, whatever
  // the outcome.
  Status written = fill_new_file(folder.fd, name.c_str(), std::move(fd), content);
  if (written) {
    folder.seal(name);
  } else {
    folder.release(name);
  }
  return written;
}

// Gives back a file that was created but is not kept.
void remove_new_file(const ClipFolder& folder, const std::string& name) {
  ::unlinkat(folder.fd, name.c_str(), 0);
  // Released only after the unlink, so the name is still claimed while the file disappears.
  folder.release(name);
}

ClipFolder clip_folder(const UniqueFd& fd, const fs::path& data_dir, const std::string& date,
                       ClipNotice notice) {
  ClipFolder folder{fd.get(), std::nullopt};
  // Built from `data_dir` as given, not from the resolved folder, since claims must match the path
  // the watcher reports.
  if (notice == ClipNotice::by_event) folder.announced = data_dir / "clips" / date;
  return folder;
}

void append_u32_le(std::string& out, std::uint32_t value) {
  // Shifting fixes the byte order whatever the machine: 800 (0x320) becomes the bytes 20 03 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string clip_title(std::string_view text) {
  std::string_view line = text.empty() ? std::string_view("clip") : text.substr(0, text.find('\n'));
  // The size test limits this to a "\r" that stood before a line break: "a\r\nb" gives "a".
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  // The title names the file and the commit that carries the clip to the
  // remote: a secret in the first line (a key block's armour, a service
  // address with its password) is masked before it is cut, while the whole
  // line can still be recognised.
  const std::string masked = redact_secrets(line);
  // Trimmed after the cut, because the cut itself may fall just behind a space.
  return std::string(trim(first_chars(masked, kTitleChars)));
}

std::string clip_slug(std::string_view title) {
  std::string slug;
  slug.reserve(title.size());
  for_each_char(title, [&](char32_t c, std::string_view bytes) {
    // "Hello, world" becomes "Hello__world". Slashes and dots turn into "_" as well, so copied
    // text cannot add a folder or an extension to the file name. Letters outside ASCII keep their
    // bytes.
    if (c == '-' || is_alphabetic(c) || is_numeric(c)) {
      slug.append(bytes);
    } else {
      slug += '_';
    }
  });
  return slug;
}

std::string clip_body(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    // The last piece has no line break behind it, so a "\r" at its end is kept as content.
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  // The opening "---" counts only on the first line; a rule further down in ordinary text does not
  // start a block.
  if (lines.size() < 2 || lines[0] != "---") return std::string(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] != "---") continue;
    std::string body;
    // For "---\nsource: clipboard\n---\n\nhi\n" the lines after the block are "", "hi" and "",
    // which join to "\nhi\n"; callers that compare texts must trim.
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (j > i + 1) body += '\n';
      body.append(lines[j]);
    }
    return body;
  }
  return std::string(text);
}

std::string image_digest_hex(std::uint32_t width, std::uint32_t height, std::string_view rgba) {
  // The size is hashed ahead of the pixels because the bytes alone do not tell the shape: 2x8 and
  // 4x4 images both have 64 bytes and could be equal.
  std::string size;
  append_u32_le(size, width);
  append_u32_le(size, height);
  return sha256_hex({size, rgba});
}

namespace {

// A folder name of the form "YYYY-MM-DD", as saves name the date folders.
bool is_date_name(std::string_view name) {
  // Checks the shape only, so "2024-99-99" passes. The fixed width is what lets
  // `collect_clip_text_files` sort the folders by date as plain text.
  if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Adds the walked entry to `files` when it is a text clip file.
void add_if_text_clip(const FolderEntry& entry, std::vector<ClipFile>& files) {
  const std::string& path = entry.path;
  if (entry.kind != EntryKind::file || !has_extension(path, "md")) return;
  // The search starts at the last slash, so a folder with "screenshot" in its name does not
  // exclude the text clips in it.
  if (path.find("screenshot", path.rfind('/')) != std::string::npos) return;
  struct stat info;
  // A file that vanished since the walk listed it is passed over.
  if (::lstat(path.c_str(), &info) != 0) return;
  using namespace std::chrono;
  files.push_back(ClipFile{
      path, TimePoint(duration_cast<TimePoint::duration>(seconds(info.st_mtim.tv_sec) +
                                                         nanoseconds(info.st_mtim.tv_nsec)))});
}

}  // namespace

std::vector<ClipFile> collect_clip_text_files(const fs::path& clips_dir, size_t wanted) {
  std::vector<ClipFile> files;
  std::vector<std::string> date_folders;
  const std::string top = clips_dir.native() + '/';
  walk_folder(clips_dir.native(), [&](const FolderEntry& entry) {
    const std::string_view path = entry.path;
    // Only direct children of the clips folder count as date folders. They are noted and skipped
    // in this first walk, which collects everything else.
    if (entry.kind == EntryKind::folder && path.starts_with(top) &&
        path.find('/', top.size()) == std::string_view::npos &&
        is_date_name(path.substr(top.size()))) {
      date_folders.push_back(entry.path);
      return WalkStep::skip_folder;
    }
    add_if_text_clip(entry, files);
    return WalkStep::go_on;
  });
  // Newest date first; a folder is always taken whole.
  std::sort(date_folders.begin(), date_folders.end(), std::greater<>());
  for (const std::string& folder : date_folders) {
    // Checked between folders only, so the result may exceed `wanted`: with 101 wanted, 5 files
    // outside and folders of 60 and 50, it stops at 115.
    if (files.size() >= wanted) break;
    walk_folder(folder, [&](const FolderEntry& entry) {
      add_if_text_clip(entry, files);
      return WalkStep::go_on;
    });
  }
  return files;
}

void remove_duplicate_clip(const fs::path& data_dir, std::string_view text, const fs::path& keep,
                           ClipNotice notice) {
  // One more than the depth, because the clip just written is normally among them and is taken out
  // next, leaving 100 to compare.
  std::vector<ClipFile> files =
      collect_clip_text_files(data_dir / "clips", kDuplicateScanDepth + 1);
  std::erase_if(files, [&](const ClipFile& f) { return f.path == keep; });
  // The files arrive folder by folder; sorting by modification time makes the first match below
  // the newest one.
  std::stable_sort(files.begin(), files.end(),
                   [](const ClipFile& a, const ClipFile& b) { return a.modified > b.modified; });
  const size_t depth = std::min(files.size(), kDuplicateScanDepth);
  const std::string_view wanted = trim(text);
  const DataFileReader reader(data_dir);
  for (size_t i = 0; i < depth; ++i) {
    auto read = reader.read(files[i].path);
    // A clip that cannot be read or is not UTF-8 is no match, and the search goes on.
    if (!read || !is_valid_utf8(read->bytes)) continue;
    if (trim(clip_body(read->bytes)) != wanted) continue;
    if (notice == ClipNotice::by_event) claim_announced_removal(files[i].path);
    if (::unlink(files[i].path.c_str()) != 0) {
      release_announced_file(files[i].path);
      spdlog::warn("Failed to remove duplicate clip {}: {}", files[i].path.string(),
                   os_error_text(errno));
      // A failed removal ends the search without trying older copies. The caller is not told, so
      // the save still succeeds.
      return;
    }
    spdlog::info("Removed duplicate clip: {}", files[i].path.string());
    follow_clip_change(data_dir, {}, {relative_text(data_dir.native(), files[i].path.native())},
                       "clip: remove duplicate");
    // At most one copy goes per save.
    return;
  }
}

Result<ClipSaveResult> save_text_clip(const fs::path& data_dir, const std::string& content,
                                      ClipNotice notice) {
  const SaveTime at = save_time();
  auto dir = open_date_folder(data_dir, at.date, notice);
  if (!dir) return dir.err();
  const ClipFolder folder = clip_folder(*dir, data_dir, at.date, notice);
  const std::string title = clip_title(content);
  // "Hello, world" saved at 09:05:07 is named "09-05-07-Hello__world.md".
  auto files = create_free_names(folder, fmt::format("{}-{}", at.time, clip_slug(title)), {".md"});
  if (!files) return files.err();
  const std::string name = files->stem + ".md";
  if (Status written =
          fill_clip_file(folder, name, files->fds[0],
                        fmt::format(kTextClipTemplate, at.stamp, content.size(), content));
      !written) {
    return written.err();
  }
  // Runs only once the new file is complete: a failed write has returned above, with the older
  // copy untouched.
  remove_duplicate_clip(data_dir, content, data_dir / "clips" / at.date / name, notice);
  const std::string rel = fmt::format("clips/{}/{}", at.date, name);
  follow_clip_change(data_dir, {rel}, {}, "clip: " + title);
  return ClipSaveResult{true, rel,
                        std::string(first_chars(content, kClipPreviewChars)), at.clock};
}

Result<ClipSaveResult> save_clipboard_now(const fs::path& data_dir, const std::string& content) {
  return save_text_clip(data_dir, content, ClipNotice::by_file_watcher);
}

Result<ClipSaveResult> save_clipboard_image(const fs::path& data_dir, std::uint32_t width,
                                            std::uint32_t height, std::string_view rgba,
                                            ClipNotice notice) {
  if (Status ready = check_initialized(data_dir); !ready) return ready.err();
  std::uint64_t pixels = 0;
  if (__builtin_mul_overflow(std::uint64_t(width), std::uint64_t(height), &pixels)) {
    return make_error(window_text("Invalid image dimensions"));
  }
  // Must come before the size check: with at most 25,000,000 pixels, `pixels * 4` stays at or
  // below 100,000,000 and cannot overflow.
  if (pixels > kMaxScreenshotPixels) {
    return make_error(fmt::format(window_text("Image too large ({}x{}), max {} pixels"), width,
                                  height, kMaxScreenshotPixels));
  }
  // Four bytes per pixel, with no padding between rows: 800x600 needs exactly 1,920,000 bytes.
  if (rgba.size() != pixels * 4) {
    return make_error(fmt::format("Bad RGBA size: got {} bytes, need {} for {}x{}", rgba.size(),
                                  pixels * 4, width, height));
  }
  const SaveTime at = save_time();
  auto dir = open_date_folder(data_dir, at.date, notice);
  if (!dir) return dir.err();
  const ClipFolder folder = clip_folder(*dir, data_dir, at.date, notice);
  // Encoded before any file is created, so an image that cannot be encoded leaves no empty pair
  // behind.
  auto png = encode_png_rgba(width, height, rgba);
  if (!png) return make_error(fmt::format(window_text("Failed to save PNG: {}"), png.error()));
  // The order matters: the PNG is `fds[0]` and the Markdown file `fds[1]` below.
  auto files = create_free_names(folder, at.time + "-screenshot", {".png", ".md"});
  if (!files) return files.err();
  const std::string png_name = files->stem + ".png";
  const std::string md_name = files->stem + ".md";
  if (Status written = fill_clip_file(folder, png_name, files->fds[0], *png); !written) {
    // The Markdown file already exists, still empty, and would otherwise stay as a clip without a
    // picture.
    remove_new_file(folder, md_name);
    return make_error(fmt::format(window_text("Failed to save PNG: {}"), written.error()));
  }
  // Written after the PNG, so its link never names an unfinished picture. The link is the bare
  // file name, as both files share a folder.
  if (Status written =
          fill_clip_file(folder, md_name, files->fds[1],
                        fmt::format(kScreenshotTemplate, at.stamp, width, height, png_name));
      !written) {
    return written.err();
  }
  const std::string rel = fmt::format("clips/{}/{}", at.date, md_name);
  follow_clip_change(data_dir, {rel}, {}, "clip: screenshot");
  return ClipSaveResult{true, rel,
                        fmt::format("Screenshot {}x{}", width, height), at.clock};
}

std::uint64_t count_clip_files(const fs::path& data_dir) {
  std::uint64_t count = 0;
  // Walks every date folder, so the cost grows with the whole history, unlike
  // `collect_clip_text_files`. A screenshot counts once, its PNG being passed over.
  walk_folder((data_dir / "clips").native(), [&](const FolderEntry& entry) {
    if (has_extension(entry.path, "md")) ++count;
    return WalkStep::go_on;
  });
  return count;
}

}  // namespace penlore
