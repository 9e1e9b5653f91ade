// The clipboard watcher and its commands.
//
// While `clipboard_watch_running` is set, one loop on a thread of its own
// reads the clipboard (desktop_services().clipboard) every 300 ms, stores new
// text as a text clip and new images as screenshots (clip_store.h), and
// announces each stored clip with `clipboard-saved`. That event is the one
// announcement of the clip: the files the save writes and the duplicate it
// removes are claimed as announced, so the file watcher does not echo them
// as `files-changed`.
//
// The watcher stores only what the user would expect a history to keep: a
// text shorter than 20 characters after trimming, a text that holds a
// credential (one that secret masking would change) and a text its owner
// marks as a password are passed over, and so is a text of more than 8 MiB,
// which is not read beyond that bound and is named, with its size, in the
// log once. `save_clipboard_now`, which the user calls on purpose, stores
// any text.
//
// A read that the clipboard's owner leaves unanswered within its time-out
// (a busy machine, whose user-interface thread takes the request up late)
// is no answer that the clipboard is empty: the loop records nothing, logs
// the first of such reads in a row, and reads again at the next poll,
// waiting twice as long (up to four times); a copy replaced before any read
// of it answered is named in the log as not kept.
//
// At most one loop runs: each start takes a new generation, and a loop ends
// at its first check that finds the flag clear or its generation outdated,
// so a stop followed at once by a start never leaves the old loop running.
// Nothing waits for a loop to end. The commands run on the user-interface
// thread; the loop reads the clipboard only through the watcher's reads,
// which never block that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/events.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct ClipboardWatchStatus {
  bool watching = false;
  std::uint64_t clips_count = 0;
  std::string clips_dir;
};
void to_json(Json& j, const ClipboardWatchStatus& r);

inline constexpr std::chrono::milliseconds kClipboardPollPeriod{300};
// How long one read waits for the clipboard's owner to answer, the first
// time; longer after reads left unanswered.
inline constexpr std::chrono::milliseconds kClipboardReadTimeout{2000};
// Texts shorter than this, in characters after trimming, are not kept.
inline constexpr std::size_t kMinWatchedTextChars = 20;
// Texts larger than this, in bytes, are neither read whole nor kept.
inline constexpr std::uint64_t kMaxWatchedTextBytes = 8ull << 20;

// The process-wide flag: whether the watcher runs.
bool clipboard_watch_running();

// A text that starts (after white space) with "data:image/" and holds
// ";base64,".
bool is_image_data_url(std::string_view text);
// Every non-empty line names an existing file or folder, as an absolute
// path or a "file://" URL, and there is at least one.
bool is_file_list(std::string_view text);
// Whether the watcher keeps a new text: at least 20 characters after
// trimming, no credential in it, not marked secret by its owner.
bool watched_text_is_kept(std::string_view text, bool marked_secret);

// The loop: stores what it captures in the data directory `data_dir` and
// runs until the flag is clear or `generation` is no longer the current one,
// pausing between two polls. `start_owner` is the clipboard's owner count
// when the watch was started.
void desktop_poll(const std::filesystem::path& data_dir, AppHandle app, std::uint64_t generation,
                  std::optional<std::uint64_t> start_owner);

// Tests: `wait` replaces the loop's pause between two polls (the poll period
// on the steady clock), so that a test steps the loop instead of timing it;
// null restores the clock.
void set_clipboard_poll_wait(void (*wait)());

ClipboardWatchStatus get_clipboard_status(const std::filesystem::path& data_dir);
// Puts the PNG image at `file_path` (repository-relative, through the
// checked join; or absolute) on the clipboard as a picture, with its absolute
// path as the text for programs that take only text. A watcher started later
// does not keep that picture as a new clip while the clipboard holds it.
Status copy_clip_image(const std::filesystem::path& data_dir, const std::string& file_path);
// `data_dir`: the data directory, which need not exist.
Result<std::string> start_clipboard_watch(const std::filesystem::path& data_dir,
                                          const AppHandle& app);
std::string stop_clipboard_watch(const AppHandle& app);

}  // namespace penlore
