// The clip store: text clips and screenshots as files in the clips folder of
// the data directory, filed by the local date of the save.
//
// A text clip is one Markdown file with a small front matter (source
// "clipboard"); a screenshot is a PNG file with a companion Markdown file
// (source "clipboard-image") that is the clip. No save replaces another
// file: names that are taken get "-1", "-2", ... on their stem, and a
// screenshot's two files take the first suffix free for both. The date
// folder is resolved inside the data directory before anything is written,
// since a folder pulled from a remote may be a link.
//
// Saves take no lock and may run on any thread (the watcher's and the
// user-interface thread's); each stored clip starts a detached
// commit-and-sync thread and does not wait for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct ClipSaveResult {
  bool saved = false;
  std::string path;  // repository-relative path of the clip's Markdown file
  std::string preview;
  std::string timestamp;  // local "%H:%M:%S" of the save
};
void to_json(Json& j, const ClipSaveResult& r);

inline constexpr std::uint64_t kMaxScreenshotPixels = 25000000;
// How many of the newest text clips a save compares with the new text.
inline constexpr std::size_t kDuplicateScanDepth = 100;

// Who tells the pages of a saved clip: the file watcher's `files-changed`,
// or the caller's own event (the clipboard watcher's `clipboard-saved`), in
// which case the files the save creates and removes are claimed as announced
// (lib/announced_files.h) before they are touched.
enum class ClipNotice { by_file_watcher, by_event };

// The first line, "clip" for an empty text, with its secrets masked, cut to
// 30 characters, trimmed.
std::string clip_title(std::string_view text);
// Letters, digits and '-' kept; every other character becomes '_'.
std::string clip_slug(std::string_view title);
// The text after a leading "---" block, lines joined with "\n"; the whole
// text when it has no closed block.
std::string clip_body(std::string_view text);

// The SHA-256 of the width and height (32-bit little-endian) and of all the
// pixel bytes, as 64 lower-case hex digits: two images differ whenever any
// pixel does.
std::string image_digest_hex(std::uint32_t width, std::uint32_t height, std::string_view rgba);

struct ClipFile {
  std::filesystem::path path;
  std::chrono::system_clock::time_point modified;
};
// Text clip files below `clips_dir` (links not followed): ".md" files whose
// name does not contain "screenshot", with their modification times. Those
// outside the date folders ("YYYY-MM-DD") are always collected; the date
// folders are read newest date first, whole, until at least `wanted` files
// are collected, so that the cost does not grow with the whole history.
std::vector<ClipFile> collect_clip_text_files(const std::filesystem::path& clips_dir,
                                              size_t wanted);

// Deletes the newest of the 100 newest text clips whose trimmed body equals
// the trimmed `text`, never `keep` (the clip just written for it). The
// newest are taken from the newest date folders: a clip edited long after
// the day it was filed under may be passed over.
void remove_duplicate_clip(const std::filesystem::path& data_dir, std::string_view text,
                           const std::filesystem::path& keep,
                           ClipNotice notice = ClipNotice::by_file_watcher);

// Stores `content` as a text clip in the existing data directory `data_dir`,
// then removes an older clip of the same text.
Result<ClipSaveResult> save_text_clip(const std::filesystem::path& data_dir,
                                      const std::string& content, ClipNotice notice);
// The command: a clip the user saves on purpose.
Result<ClipSaveResult> save_clipboard_now(const std::filesystem::path& data_dir,
                                          const std::string& content);
// Stores an RGBA image as a screenshot pair; "Penlore not initialized"
// without the data directory.
Result<ClipSaveResult> save_clipboard_image(const std::filesystem::path& data_dir,
                                            std::uint32_t width, std::uint32_t height,
                                            std::string_view rgba,
                                            ClipNotice notice = ClipNotice::by_file_watcher);

// The number of ".md" files below the clips folder (screenshots' Markdown
// files included).
std::uint64_t count_clip_files(const std::filesystem::path& data_dir);

}  // namespace penlore
