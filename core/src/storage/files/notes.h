// The two kinds of note the core writes itself (manual notes in
// "notes/manual", daily scratch notes in "notes/scratch") and the pass that
// turns today's bare dates in front matter into full time stamps before a
// commit. Nothing here locks; files are read and written whole, in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace penlore {

// Creates or replaces "notes/manual/<sanitised title>.md" (or appends to it
// when `append` is set and it exists); returns the repository-relative path.
Result<std::string> save_manual_note(const std::filesystem::path& root, std::string_view title,
                                     std::string_view content, bool append);

// Writes "notes/scratch/<today>-<NNN>.md" with the smallest free number;
// returns the repository-relative path. A number is free when nothing exists
// at its path and `reserved` (when given) does not hold its relative path
// back: a name that stands elsewhere for a file now gone (a favorite) is not
// given to a new one.
Result<std::string> create_scratch_note(
    const std::filesystem::path& root, std::string_view content,
    const std::function<bool(std::string_view rel_path)>& reserved = {});

// Rewrites today's bare dates in the Markdown files of "conversations",
// "notes", "clips", "plans" and "imports"; returns how many files changed.
// The first file that cannot be read or written ends the pass.
Result<uint32_t> fill_today_timestamps(const std::filesystem::path& root);
// The same pass over the files `rel_paths` (relative to `root`) only, those
// of the five folders that are Markdown files, read and rewritten on all
// cores. Every file is tried; the first failure in the order given is
// returned.
Result<uint32_t> fill_today_timestamps(const std::filesystem::path& root,
                                       const std::vector<std::string>& rel_paths);

// Letters, digits, ' ', '-' and '_' stay; every other character becomes '_'.
std::string sanitize_note_title(std::string_view title);

// The file name stem of a manual note: sanitised, trimmed, blanks as '-'.
std::string manual_note_file_stem(std::string_view title);

// Trimmed, trailing '#' removed, whitespace runs as one blank, lower-cased.
std::string normalize_heading(std::string_view text);

// The body after its first line when that line is the title's level-1
// heading ("# Title" or "#Title"); nothing otherwise.
std::optional<std::string> strip_title_heading(std::string_view title, std::string_view body);

}  // namespace penlore
