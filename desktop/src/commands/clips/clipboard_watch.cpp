#include "commands/clips/clipboard_watch.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "commands/clips/clip_store.h"
#include "commands/command_rows.h"
#include "commands/editor/editor_paths.h"
#include "commands/files/file_read.h"
#include "lib/data_dir.h"
#include "lib/json.h"
#include "lib/thread_guard.h"
#include "platform/desktop_services.h"
#include "secrets/redact.h"
#include "storage/files/files.h"
#include "utils/png_image.h"
#include "utils/sha256.h"
#include "utils/unicode.h"
#include "utils/url.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(ClipboardWatchStatus, watching, clips_count, clips_dir)

namespace {

// Texts of fewer bytes are neither stored nor recorded by the watcher.
constexpr std::size_t kMinWatchedTextBytes = 10;

std::atomic<bool> g_clipboard_watch_running{false};
// Taken by every start and stop; a loop runs only while it holds the
// current one.
std::atomic<std::uint64_t> g_generation{0};
std::atomic<void (*)()> g_poll_wait{nullptr};
// The digest of the last picture `copy_clip_image` put on the clipboard: a
// loop starts with it as the last picture seen, so that pausing the watcher
// around that copy does not bring the picture back as a new clip.
std::mutex g_copied_image_mutex;
std::string g_copied_image_digest;

std::string copied_image_digest() {
  std::lock_guard lock(g_copied_image_mutex);
  return g_copied_image_digest;
}

bool is_current(std::uint64_t generation) {
  return g_clipboard_watch_running.load() && g_generation.load() == generation;
}

// What one run of the loop remembers between polls.
struct WatchState {
  // The text on the clipboard at the start has been read (and is not kept).
  bool start_text_read = false;
  // The owner count when the watch was started: a text read from a later
  // owner was copied after the start, and is no start text.
  std::optional<std::uint64_t> start_owner;
  std::string last_text_digest;
  std::string last_image_digest;
  // Reads in a row that the clipboard's owner left unanswered; each next
  // read waits longer. The owner count at the first of them, which tells,
  // when the next answer comes from another owner, that a copy went unread.
  int unanswered = 0;
  std::optional<std::uint64_t> unanswered_owner;
  // Whether the clipboard held an image at the last fetch, and the owner
  // count it was fetched under.
  bool image_present = false;
  bool fetched = false;
  std::optional<std::uint64_t> fetched_owner;
  // The last text passed over for its size, by owner count and size: it is
  // logged once, and not asked for again while the same owner holds it.
  std::optional<std::pair<std::optional<std::uint64_t>, std::uint64_t>> oversized;
};

bool path_exists(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A line of a file list: a "file://" URL or an absolute path of something
// that exists.
bool names_existing_file(std::string_view line) {
  if (line.starts_with("file://")) {
    if (auto path = file_url_to_path(line); path && path_exists(*path)) return true;
  }
  return line.starts_with('/') && path_exists(fs::path(line));
}

struct Captures {
  std::optional<std::string> text;
  std::optional<ClipboardImage> image;
};

// The time a read may wait for the owner: doubled after each read in a row
// that went unanswered, up to four times the first.
std::chrono::milliseconds read_timeout(const WatchState& state) {
  return kClipboardReadTimeout * (1 << std::min(state.unanswered, 2));
}

// Keeps the count of unanswered reads; true when the read answered. A read
// left unanswered leaves everything as it was, so that the next poll asks
// again; it is logged when a run of them starts, and a copy that another
// replaced before any read answered is logged as lost.
template <typename T>
bool answered(const WatchRead<T>& read, WatchState& state, std::optional<std::uint64_t> owner) {
  if (read.timed_out) {
    if (state.unanswered++ == 0) {
      state.unanswered_owner = owner;
      spdlog::warn("clipboard read unanswered within {} ms; reading it again",
                   kClipboardReadTimeout.count());
    }
    return false;
  }
  if (state.unanswered > 0) {
    if (owner && state.unanswered_owner && owner != state.unanswered_owner) {
      spdlog::warn("clipboard copy replaced before a read of it was answered: it was not kept");
    }
    state.unanswered = 0;
    state.unanswered_owner.reset();
  }
  return true;
}

// Reads the text there at the start, which is not kept; false while the
// read goes unanswered. The loop's thread may first read well after the
// start (a busy machine): what another program copied since then is read
// again as a copy.
bool read_start_text(Clipboard& board, WatchState& state, std::optional<std::uint64_t> owner) {
  auto text = board.watch_text(read_timeout(state), kMaxWatchedTextBytes);
  if (!answered(text, state, owner)) return false;
  // The count once the read has answered: the owner that answered took the
  // clipboard before the answer came, so its change is counted by then.
  const std::optional<std::uint64_t> after = board.owner_changes();
  const bool copied_since_start = after && state.start_owner && *after != *state.start_owner;
  if (!copied_since_start && text.content && !text.content->text.empty())
    state.last_text_digest = sha256_hex(text.content->text);
  state.start_text_read = true;
  return true;
}

// Reads the clipboard once and decides what is new.
Captures read_captures(Clipboard& board, WatchState& state) {
  Captures captures;
  const std::optional<std::uint64_t> owner = board.owner_changes();
  // Until the read of the start's text answers, nothing else is read.
  if (!state.start_text_read && !read_start_text(board, state, owner)) return captures;

  std::optional<ClipboardImage> image;
  bool image_fetched = false;
  // Image data is fetched only when another program has taken the clipboard
  // since the last fetch that answered: an unchanged screenshot costs
  // nothing per poll.
  if (!owner || !state.fetched || owner != state.fetched_owner) {
    auto read = board.watch_image(read_timeout(state), kMaxScreenshotPixels);
    if (!answered(read, state, owner)) return captures;
    image = std::move(read.content);
    image_fetched = true;
    state.fetched = true;
    state.fetched_owner = owner;
    state.image_present = image && image->width > 0 && image->height > 0;
  }

  // The same owner still holds the text passed over for its size.
  const bool same_oversized = owner && state.oversized && state.oversized->first == owner;
  std::optional<ClipboardText> text;
  if (!same_oversized) {
    auto read = board.watch_text(read_timeout(state), kMaxWatchedTextBytes);
    if (!answered(read, state, owner)) return captures;
    text = std::move(read.content);
  }
  if (text && text->oversized_bytes > 0) {
    const std::pair<std::optional<std::uint64_t>, std::uint64_t> seen{owner, text->oversized_bytes};
    if (state.oversized != seen) {
      spdlog::warn("clipboard text skipped: {} bytes, more than the {} bytes a clip may hold",
                   text->oversized_bytes, kMaxWatchedTextBytes);
      state.oversized = seen;
    }
    text.reset();
  }
  if (text && !text->text.empty()) {
    std::string digest = sha256_hex(text->text);
    if (digest != state.last_text_digest) {
      if ((state.image_present && is_image_data_url(text->text)) || is_file_list(text->text)) {
        state.last_text_digest = std::move(digest);
      } else if (text->text.size() >= kMinWatchedTextBytes) {
        state.last_text_digest = std::move(digest);
        if (watched_text_is_kept(text->text, text->secret)) {
          captures.text = std::move(text->text);
        } else if (auto family = secret_family(text->text)) {
          // Why the copy is missing from the history, without a word of it.
          spdlog::warn("clipboard text passed over: it holds a secret ({})", *family);
        }
      }
    }
  }

  if (image_fetched && state.image_present) {
    std::string digest = image_digest_hex(
        image->width, image->height,
        std::string_view(reinterpret_cast<const char*>(image->rgba.data()), image->rgba.size()));
    // Recorded before the save: a failing image is not retried every poll.
    if (digest != state.last_image_digest) {
      state.last_image_digest = std::move(digest);
      captures.image = std::move(image);
    }
  }
  return captures;
}

std::vector<ClipSaveResult> store_captures(const fs::path& data_dir, Captures captures) {
  std::vector<ClipSaveResult> results;
  if (captures.text && check_initialized(data_dir)) {
    if (auto saved = save_text_clip(data_dir, *captures.text, ClipNotice::by_event))
      results.push_back(std::move(*saved));
  }
  if (captures.image) {
    const ClipboardImage& image = *captures.image;
    auto saved = save_clipboard_image(
        data_dir, image.width, image.height,
        std::string_view(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size()),
        ClipNotice::by_event);
    if (saved) {
      results.push_back(std::move(*saved));
    } else {
      spdlog::warn("clipboard image save skipped: {}", saved.error());
    }
  }
  return results;
}

}  // namespace

bool clipboard_watch_running() { return g_clipboard_watch_running.load(); }

bool is_image_data_url(std::string_view text) {
  const std::string_view rest = trim_start(text);
  return rest.size() >= 11 && rest.starts_with("data:image/") &&
         rest.find(";base64,") != std::string_view::npos;
}

bool is_file_list(std::string_view text) {
  bool any = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (!names_existing_file(line)) return false;
    any = true;
  }
  return any;
}

bool watched_text_is_kept(std::string_view text, bool marked_secret) {
  if (marked_secret) return false;
  const std::string_view trimmed = trim(text);
  // At most 19 characters: the whole text fits in its first 19.
  if (first_chars(trimmed, kMinWatchedTextChars - 1).size() == trimmed.size()) return false;
  return !contains_secret(text);
}

void desktop_poll(const fs::path& data_dir, AppHandle app, std::uint64_t generation,
                  std::optional<std::uint64_t> start_owner) {
  WatchState state;
  state.start_owner = start_owner;
  state.last_image_digest = copied_image_digest();
  Clipboard* board = desktop_services().clipboard;
  if (board) (void)read_start_text(*board, state, board->owner_changes());
  while (is_current(generation)) {
    if (board) {
      for (const ClipSaveResult& result : store_captures(data_dir, read_captures(*board, state))) {
        emit_event(app, kClipboardSavedEvent, Json(result));
      }
    }
    if (auto wait = g_poll_wait.load()) {
      wait();
    } else {
      std::this_thread::sleep_for(kClipboardPollPeriod);
    }
  }
}

void set_clipboard_poll_wait(void (*wait)()) { g_poll_wait.store(wait); }

ClipboardWatchStatus get_clipboard_status(const fs::path& data_dir) {
  const fs::path clips = data_dir / "clips";
  return ClipboardWatchStatus{g_clipboard_watch_running.load(), path_exists(clips) ? count_clip_files(data_dir) : 0,
                              path_text(clips)};
}

Status copy_clip_image(const fs::path& data_dir, const std::string& file_path) {
  Clipboard* board = desktop_services().clipboard;
  if (!board) return make_error(window_text("No clipboard"));
  auto bytes = read_file_bytes(data_dir, file_path);
  if (!bytes) return bytes.err();
  PngSize size;
  auto rgba = decode_png_rgba(*bytes, kMaxScreenshotPixels, size);
  if (!rgba) return make_error(fmt::format(window_text("Not a PNG image: {}"), rgba.error()));
  ClipboardImage image{size.width, size.height, std::move(*rgba)};
  const fs::path path = fs::path(file_path).is_absolute() ? fs::path(file_path) : data_dir / file_path;
  {
    std::lock_guard lock(g_copied_image_mutex);
    g_copied_image_digest = image_digest_hex(
        image.width, image.height,
        std::string_view(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size()));
  }
  return board->write_image(image, path_text(path.lexically_normal()));
}

Result<std::string> start_clipboard_watch(const fs::path& data_dir, const AppHandle& app) {
  if (!path_exists(data_dir))
    return make_error(fmt::format(window_text("{}. Run `penlore init` first."), kNotInitialized));
  if (g_clipboard_watch_running.exchange(true)) return std::string("Clipboard watch already running");
  const std::uint64_t generation = ++g_generation;
  Clipboard* board = desktop_services().clipboard;
  const std::optional<std::uint64_t> start_owner = board ? board->owner_changes() : std::nullopt;
  emit_event(app, kTrayClipboardUpdateEvent, nullptr);
  spawn_detached(
      "clipboard watcher",
      [data_dir, app, generation, start_owner] { desktop_poll(data_dir, app, generation, start_owner); },
      BackgroundKind::long_lived);
  return std::string("Clipboard watch started");
}

std::string stop_clipboard_watch(const AppHandle& app) {
  g_clipboard_watch_running.store(false);
  ++g_generation;
  emit_event(app, kTrayClipboardUpdateEvent, nullptr);
  return "Clipboard watch stopped";
}

void register_clipboard_commands(CommandTable& table) {
  table.add({
      quick_command("save_clipboard_now", save_clipboard_now, injected_data_dir(),
                    arg<std::string>("content")),
      quick_command("get_clipboard_status", get_clipboard_status, injected_data_path()),
      quick_command("start_clipboard_watch", start_clipboard_watch, injected_data_path(),
                    injected_app()),
      quick_command("stop_clipboard_watch", stop_clipboard_watch, injected_app()),
      long_command("copy_clip_image", copy_clip_image, injected_data_path(),
                   arg<std::string>("filePath")),
  });
}

}  // namespace penlore
