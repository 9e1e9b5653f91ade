/*
 * Builds, names and stores notes as Markdown with front matter, and completes today's bare dates
 * in notes already on disk. A manual note is found by its sanitised title: its content is cleaned
 * of a duplicate front matter and heading and replaces the file, or is appended as given with the
 * updated stamp moved on. A scratch note instead takes the first dated number that can be created
 * exclusively. Both date passes go through one per-file step that writes only when the text
 * changed; they differ in how they find files and treat failures.
 */
#include "storage/files/notes.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "storage/files/contained_path.h"
#include "storage/files/data_file_read.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/files/new_file.h"
#include "utils/datetime.h"
#include "utils/ordered_parallel.h"
#include "utils/text_file.h"
#include "utils/text_split.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A front-matter line that names a key: non-empty ASCII letters, digits, '-'
// and '_' before its first ':' (the line is not trimmed).
bool is_key_line(std::string_view line) {
  // "title: x" names a key; " title: x", "my key: x" and ": x" do not.
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (char c : line.substr(0, colon)) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The body of a new manual note: a leading front matter of the content (when
// it names at least one key) and a leading title heading are dropped so that
// the note ends up with one of each.
std::string clean_manual_body(std::string_view title, std::string_view content) {
  std::string_view working = content;
  if (working.starts_with(kByteOrderMark)) working.remove_prefix(kByteOrderMark.size());
  working = trim_start(working);

  if (auto front = parse_strict_front_matter(working)) {
    // Text between two "---" rules parses as front matter too; without a key line it counts as
    // prose and stays in the body.
    bool has_key = false;
    for (std::string_view line : split_lines(front->block)) {
      if (is_key_line(line)) {
        has_key = true;
        break;
      }
    }
    if (has_key) {
      std::string_view remainder = trim_start(front->after);
      if (auto rest = strip_title_heading(title, remainder)) {
        return std::string(trim_start(*rest));
      }
      return std::string(remainder);
    }
  }
  if (auto rest = strip_title_heading(title, working)) return std::string(trim_start(*rest));
  // Nothing was dropped, so the content goes back as given, with any byte order mark and leading
  // whitespace.
  return std::string(content);
}

std::string new_manual_note_text(std::string_view title, std::string_view body,
                                 const std::string& stamp) {
  return fmt::format("---\ntitle: {0}\ncreated: {1}\nupdated: {1}\n---\n\n# {0}\n\n{2}\n", title,
                     stamp, body);
}

}  // namespace

std::string sanitize_note_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for_each_char(title, [&](char32_t c, std::string_view bytes) {
    if (c == U' ' || c == U'-' || c == U'_' || is_alphabetic(c) || is_numeric(c)) {
      out.append(bytes);
    } else {
      // One '_' per character, however many bytes it has. '/' and '.' end up here too, so a title
      // cannot name another folder: "../a" becomes "___a".
      out += '_';
    }
  });
  return out;
}

std::string manual_note_file_stem(std::string_view title) {
  // Trimmed after the replacement, when ' ' is the only whitespace left: " My plan? " gives
  // "My-plan_".
  std::string stem(trim(sanitize_note_title(title)));
  for (char& c : stem) {
    if (c == ' ') c = '-';
  }
  return stem;
}

// Both sides of a heading comparison pass through here, so "  My   Plan ## " and "my plan" both
// give "my plan".
std::string normalize_heading(std::string_view text) {
  std::string_view view = trim(text);
  while (!view.empty() && view.back() == '#') view.remove_suffix(1);
  std::string joined;
  size_t pos = 0;
  while (true) {
    // The view may end in whitespace again once the '#' are gone; the empty rest then ends the
    // loop without a trailing blank.
    std::string_view rest = trim_start(view.substr(pos));
    if (rest.empty()) break;
    size_t word_start = view.size() - rest.size();
    size_t word_end = word_start;
    while (word_end < view.size()) {
      size_t next = word_end;
      if (is_white_space(next_char(view, next))) break;
      word_end = next;
    }
    if (!joined.empty()) joined += ' ';
    joined.append(view.substr(word_start, word_end - word_start));
    pos = word_end;
  }
  return to_lower(joined);
}

std::optional<std::string> strip_title_heading(std::string_view title, std::string_view body) {
  size_t lf = body.find('\n');
  std::string_view line = body.substr(0, lf);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() != '#') return std::nullopt;
  if (line.size() > 1 && line[1] == '#') return std::nullopt;
  if (normalize_heading(line.substr(1)) != normalize_heading(title)) return std::nullopt;
  // The heading was the whole body: the rest is empty, which callers can tell apart from no match.
  if (lf == std::string_view::npos) return std::string();
  return std::string(body.substr(lf + 1));
}

Result<std::string> save_manual_note(const fs::path& root, std::string_view title,
                                     std::string_view content, bool append) {
  const std::string rel_path = "notes/manual/" + manual_note_file_stem(title) + ".md";
  auto target = contained_write_path(root, rel_path);
  if (!target) return target.err();
  const fs::path& path = *target;

  std::error_code ec;
  // symlink_status looks at the entry itself, so a link counts as existing even when its target is
  // gone, and goes to the reader instead of being replaced below. With nothing there, append falls
  // through to creating the note.
  if (append && fs::exists(fs::symlink_status(path, ec))) {
    auto existing = DataFileReader(root).read_text(path);
    if (!existing) return existing.err();
    // Text without front matter gets no stamp. The added content is not cleaned: a front matter or
    // title heading in it stays.
    std::string text = touch_updated(*existing, now());
    text += "\n\n";
    text += content;
    text += '\n';
    if (auto status = write_file_atomically(path, text); !status) return status.err();
    return rel_path;
  }

  const std::string text =
      new_manual_note_text(title, clean_manual_body(title, content), timestamp_text(now()));
  if (auto status = write_file_atomically(path, text); !status) return status.err();
  return rel_path;
}

Result<std::string> create_scratch_note(const fs::path& root, std::string_view content,
                                        const std::function<bool(std::string_view)>& reserved) {
  // One moment serves the file name and the front matter, so midnight passing between them cannot
  // set them a day apart.
  const TimePoint moment = now();
  const std::string today = local_date_text(moment);
  auto folder = contained_write_path(root, "notes/scratch", CreateFolders::path);
  if (!folder) return folder.err();

  const std::string text =
      fmt::format("---\ndate: {}\n---\n\n{}\n", timestamp_text(moment), content);
  // Created exclusively: a number taken by anything, a link included, is
  // passed over.
  for (uint32_t number = 1;; ++number) {
    // Padded to three digits, not limited to them: 7 gives "-007", 1000 gives "-1000".
    const std::string name = fmt::format("{}-{:03}.md", today, number);
    const std::string rel = "notes/scratch/" + name;
    if (!reserved || !reserved(rel)) {
      auto created = create_new_file(*folder / name, text);
      if (!created) return created.err();
      if (*created) return rel;
    }
    // Checked before the increment, which would wrap to 0 and make the loop endless.
    if (number == std::numeric_limits<uint32_t>::max()) {
      return make_error(fmt::format(window_text("No free scratch note number for {}"), today));
    }
  }
}

namespace {

constexpr const char* kTimestampFolders[] = {"conversations", "notes", "clips", "plans", "imports"};

// Turns today's bare date of one Markdown file into a time stamp; whether
// the file was rewritten. A file that is not the data directory's own (a
// link out of it, to a device, a second name of a file elsewhere) or too
// large to be a note is none of the pass's and is left as it is.
Result<bool> fill_file_timestamp(const DataFileReader& reader, const fs::path& file,
                                 TimePoint moment) {
  auto text = reader.read_text(file);
  if (!text) {
    const Error error = text.err();
    if (DataFileReader::refused(error) || is_file_too_large(error)) return false;
    return error;
  }
  std::string filled = fill_today_timestamp(*text, moment);
  // Equal text is not written, so the file stays untouched and out of the count.
  if (filled == *text) return false;
  if (auto written = write_file_atomically(file, filled); !written) return written.err();
  return true;
}

}  // namespace

Result<uint32_t> fill_today_timestamps(const fs::path& root) {
  // One moment for all files, so that a pass running over midnight uses one date.
  const TimePoint moment = now();
  const DataFileReader reader(root);
  uint32_t rewritten = 0;
  for (const char* folder : kTimestampFolders) {
    const fs::path dir = root / folder;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) continue;
    // A folder that is a link leading out holds no file of the repository.
    if (!resolves_inside(root, dir)) continue;
    auto status = walk_files(dir, [&](const fs::path& file) -> Status {
      if (!is_markdown_name(file.native())) return ok_status();
      auto filled = fill_file_timestamp(reader, file, moment);
      // The error ends the walk and then the pass; files rewritten before it stay rewritten.
      if (!filled) return filled.err();
      rewritten += *filled ? 1 : 0;
      return ok_status();
    });
    if (!status) return status.err();
  }
  return rewritten;
}

Result<uint32_t> fill_today_timestamps(const fs::path& root,
                                       const std::vector<std::string>& rel_paths) {
  const TimePoint moment = now();
  const DataFileReader reader(root);
  std::vector<fs::path> files;
  for (const std::string& rel : rel_paths) {
    const std::string_view first = std::string_view(rel).substr(0, rel.find('/'));
    // A '/' is required because first is the whole path without one: "notes/a.md" is in, a root
    // entry "notes" is not.
    const bool in_folder = rel.find('/') != std::string::npos &&
                           std::any_of(std::begin(kTimestampFolders), std::end(kTimestampFolders),
                                       [&](const char* folder) { return first == folder; });
    fs::path file = root / rel;
    if (in_folder && is_markdown_name(rel)) files.push_back(std::move(file));
  }
  uint32_t rewritten = 0;
  std::optional<Error> failure;
  // Fewer than 16 files run on one worker. The second callback receives the results in the order
  // of files, so failure holds the earliest failing one, and it returns true even then to go on
  // with the rest.
  for_each_ordered(
      files.size(), files.size() < 16 ? 1 : worker_threads(), files.size(),
      [&](size_t i) { return fill_file_timestamp(reader, files[i], moment); },
      [&](size_t, Result<bool>&& filled) {
        // One file that cannot be read or written keeps no other from its date.
        if (!filled) {
          if (!failure) failure = filled.err();
          return true;
        }
        rewritten += *filled ? 1 : 0;
        return true;
      });
  // Reached after every file was tried: a failure takes the place of the count, but the rewrites
  // done remain.
  if (failure) return *failure;
  return rewritten;
}

}  // namespace penlore
