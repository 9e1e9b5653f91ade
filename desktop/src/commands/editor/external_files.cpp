/*
 * Opens, saves, lists and imports files that the user picks anywhere on the disk, and keeps an
 * index of the opened ones. Paths to be read or written are trimmed and made canonical first, so
 * that several links to one file share an index entry. No copy of the index is kept here between
 * calls: a command that changes entries loads the whole list, alters it and saves it again.
 * Importing leaves the index alone and copies the file into the anonymous drafts folder instead.
 */
#include "commands/editor/external_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unordered_set>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/editor/editor_paths.h"
#include "commands/editor/external_files_index.h"
#include "lib/clock.h"
#include "lib/json.h"
#include "platform/desktop_services.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(ExternalFileContent, entry, content)
PENLORE_JSON_RECORD(ExternalFileSaved, entry, message)
PENLORE_JSON_RECORD(ExternalOpenTarget, kind, page, root, rel_path, file_path)
PENLORE_JSON_RECORD(RelPathResult, rel_path, message)

namespace {

// The highest number tried, so an import may end up as "a.md", "a-2.md" and so on up to
// "a-10000.md".
constexpr int kImportNames = 10000;
constexpr std::array<const char*, 4> kEditorRootNames{"claude", "cursor", "codex", "anonymous"};

// The canonical path of a user-given path that names a regular file.
Result<fs::path> resolve_file_argument(const std::string& file_path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(fs::path(std::string(trim(file_path))), ec);
  if (ec) return make_error(ec.message());
  struct stat info;
  // Folders, FIFOs and devices are refused here, before a caller opens anything.
  if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return make_error(kNotAFileMessage);
  return resolved;
}

Result<fs::path> resolve_editable_argument(const std::string& file_path) {
  auto resolved = resolve_file_argument(file_path);
  if (!resolved) return resolved;
  // The extension tested is that of the resolved file: a link "a.md" to "data.bin" is refused,
  // while a link "x" to "a.md" is accepted.
  if (!is_editable_extension(*resolved)) return make_error(window_text("Unsupported file type"));
  return resolved;
}

std::string now_text() { return external_time_text(clock_now()); }

// Records `entry` in the index and saves it.
Status record_and_save(std::vector<ExternalFileEntry> entries, ExternalFileEntry entry) {
  record_external_file(entries, std::move(entry));
  return save_external_files_index(entries);
}

// Copies the rest of `from` into `to`.
Status copy_content(int from, int to) {
  // 256 KiB, reused for each read, so memory use does not grow with the file.
  std::string buffer(1 << 18, '\0');
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      // A signal may interrupt the read before it delivers anything; the same read is then simply
      // repeated.
      if (errno == EINTR) continue;
      return make_error(os_error_text(errno));
    }
    if (n == 0) return ok_status();
    if (auto written = write_all(to, std::string_view(buffer.data(), static_cast<size_t>(n))); !written) {
      return written;
    }
  }
}

}  // namespace

std::string sanitize_import_stem(std::string_view stem) {
  std::string out;
  out.reserve(stem.size());
  // Works on characters rather than bytes, so a letter that takes several bytes in UTF-8 becomes a
  // single '_'. Only ASCII is kept, which makes the narrowing cast lossless.
  for_each_char(stem, [&](char32_t c, std::string_view) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    out += kept ? static_cast<char>(c) : '_';
  });
  std::string_view trimmed = out;
  // One pass for '_' and then one for '.', at both ends: "Plan (1)" becomes "Plan__1_" and then
  // "Plan__1". An underscore that only shows once a dot is gone stays, so "._a" gives "_a".
  for (char edge : {'_', '.'}) {
    while (!trimmed.empty() && trimmed.front() == edge) trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == edge) trimmed.remove_suffix(1);
  }
  return trimmed.empty() ? std::string("file") : std::string(trimmed);
}

Result<ExternalFileContent> open_external_file(const std::string& file_path) {
  auto path = resolve_editable_argument(file_path);
  if (!path) return path.err();
  // Read before the index is touched, so a file that is too large or unreadable never gets an
  // entry.
  auto text = read_preview_text(*path);
  if (!text) return text.err();
  auto entries = load_external_files_index();
  if (!entries) return entries.err();
  ExternalFileEntry entry = external_file_entry_for(*path, now_text());
  // The entry is passed as a copy because it is also part of the answer. When the index cannot be
  // saved, the call fails and the text is not returned.
  if (auto saved = record_and_save(std::move(*entries), entry); !saved) return saved.err();
  return ExternalFileContent{std::move(entry), std::move(*text)};
}

Result<ExternalFileSaved> save_external_file(const std::string& file_path, const std::string& content) {
  auto path = resolve_editable_argument(file_path);
  if (!path) return path.err();
  // Written before the index is loaded, so an error from the steps below means that the content is
  // already on disk and only the entry was not updated.
  if (auto written = overwrite_regular_file(AT_FDCWD, path->c_str(), content); !written) return written.err();
  auto entries = load_external_files_index();
  if (!entries) return entries.err();
  const std::string key = path_text(*path);
  auto known = std::find_if(entries->begin(), entries->end(),
                            [&](const ExternalFileEntry& e) { return e.file_path == key; });
  // Saving does not count as opening: a known entry keeps its time. The iterator points into the
  // loaded list, so it has to be read before that list is moved away on the next line.
  ExternalFileEntry entry = external_file_entry_for(*path, known != entries->end() ? known->last_opened_at : now_text());
  if (auto saved = record_and_save(std::move(*entries), entry); !saved) return saved.err();
  return ExternalFileSaved{std::move(entry), window_text("File saved")};
}

Result<std::vector<ExternalFileEntry>> remove_external_file(const std::string& file_path) {
  auto entries = load_external_files_index();
  if (!entries) return entries.err();
  // Compared as stored text and not resolved, so an entry can still be removed after its file is
  // gone. A different path to the same file does not match.
  const std::string_view key = trim(file_path);
  std::erase_if(*entries, [&](const ExternalFileEntry& e) { return e.file_path == key; });
  if (auto saved = save_external_files_index(*entries); !saved) return saved.err();
  // Listing loads the index just saved, so the answer has the same order and merged duplicates as
  // any other listing.
  return list_external_files();
}

Result<std::vector<ExternalFileEntry>> list_external_files() {
  auto loaded = load_external_files_index();
  if (!loaded) return loaded.err();
  std::vector<ExternalFileEntry> entries;
  entries.reserve(loaded->size());
  std::unordered_set<std::string> seen;
  for (auto& entry : *loaded) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(fs::path(entry.file_path), ec);
    // A file that cannot be resolved now, for example on a drive that is not mounted, keeps its
    // stored path and stays in the list.
    std::string key = ec ? entry.file_path : path_text(resolved);
    // Two stored paths that lead to one file collapse here. The first in stored order wins, along
    // with its time of last opening.
    if (!seen.insert(key).second) continue;
    // A stored path that now resolves elsewhere is rewritten to where it
    // leads; the entry's other texts stay.
    ExternalFileEntry fresh = external_file_entry_for(fs::path(key), entry.last_opened_at);
    if (!entry.file_name.empty()) fresh.file_name = std::move(entry.file_name);
    if (!entry.parent_dir.empty()) fresh.parent_dir = std::move(entry.parent_dir);
    entries.push_back(std::move(fresh));
  }
  // Runs after merging; entries that compare equal keep their stored order, so repeated listings
  // do not shuffle them.
  std::stable_sort(entries.begin(), entries.end(), listed_before);
  // The merged and sorted list is written back, which makes listing a write as well: an index that
  // cannot be saved makes it fail.
  if (auto saved = save_external_files_index(entries); !saved) return saved.err();
  return entries;
}

Result<std::vector<ExternalFileEntry>> clear_external_files() {
  if (auto saved = save_external_files_index({}); !saved) return saved.err();
  return std::vector<ExternalFileEntry>();
}

// The first matching rule wins: a page of the data directory, then an editable extension, then an
// editor root. So ~/.claude/a.md is normally an "external-file" and ~/.claude/settings.json goes
// to the "editor".
Result<ExternalOpenTarget> classify_external_open_target(const fs::path& data_dir, const std::string& file_path) {
  auto path = resolve_file_argument(file_path);
  if (!path) return path.err();
  ExternalOpenTarget target;
  target.file_path = path_text(*path);
  struct stat info;
  // A data directory that cannot be reached just skips this rule, but one that exists and cannot
  // be resolved is an error.
  if (::stat(data_dir.c_str(), &info) == 0) {
    std::error_code ec;
    const fs::path canonical_data_dir = fs::canonical(data_dir, ec);
    if (ec) return make_error(ec.message());
    if (lies_under(canonical_data_dir, *path)) {
      std::string rel = rel_text_under(canonical_data_dir, *path);
      // A file in the data directory but outside the folders that have a page falls through to the
      // rules below.
      if (auto page = sync_page_for_rel_path(rel)) {
        target.kind = "sync";
        target.page = std::move(page);
        target.rel_path = std::move(rel);
        return target;
      }
    }
  }
  if (is_editable_extension(*path)) {
    target.kind = "external-file";
    target.page = "external-files";
    return target;
  }
  for (const char* name : kEditorRootNames) {
    auto root = resolve_editor_root(name);
    // A root that does not resolve, such as a missing ~/.codex, is passed over and not reported.
    // Reaching "anonymous" creates the drafts folder, as resolving it does so.
    if (!root || !lies_under(*root, *path)) continue;
    target.kind = "editor";
    target.page = "editor-home";
    target.root = name;
    target.rel_path = rel_text_under(*root, *path);
    return target;
  }
  // Not an error: the caller still gets the canonical path, with the page and root fields left as
  // they were initialised.
  target.kind = "unsupported";
  return target;
}

Status reveal_external_file_in_finder(const std::string& file_path) {
  Opener* opener = desktop_services().opener;
  if (!opener) return make_error(window_text("Showing files in the file manager is not available"));
  // Only trimmed, neither resolved nor checked here, so what happens with a missing file is up to
  // the opener.
  return opener->reveal(std::string(trim(file_path)));
}

Result<RelPathResult> import_external_file_to_anonymous(const std::string& file_path) {
  auto path = resolve_file_argument(file_path);
  if (!path) return path.err();
  // The file read is the one just checked, opened without waiting.
  struct stat info;
  auto source = open_regular_file(*path, info);
  if (!source) return source.err();
  // Resolved only once the source is open, so a bad source path does not create the drafts folder.
  auto folder = resolve_anonymous_drafts_dir();
  if (!folder) return folder.err();
  UniqueFd dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return make_error(fmt::format("{}: {}", path_text(*folder), os_error_text(errno)));

  const std::string name = path->filename().native();
  // "Report v1.2.MD" splits at the last dot into "Report v1.2" and "MD" and is imported as
  // "Report_v1.2.md". ".env" has no extension by this rule; its whole name is the stem, which
  // becomes "env".
  const auto dot = extension_dot(name);
  const std::string_view raw_stem = dot ? std::string_view(name).substr(0, *dot) : std::string_view(name);
  const std::string stem = raw_stem.empty() || !is_valid_utf8(raw_stem) ? "file" : sanitize_import_stem(raw_stem);
  std::string suffix;
  if (dot) {
    const std::string_view extension = std::string_view(name).substr(*dot + 1);
    // An empty or undecodable extension is dropped together with its dot, so "a." is imported as
    // "a".
    if (!extension.empty() && is_valid_utf8(extension)) suffix = "." + ascii_lower(extension);
  }

  auto created = create_first_free_file(dir.get(), stem, suffix, kImportNames);
  if (!created) return created.err();
  // The call succeeded but found no free name, which is a different case from the failed creation
  // above.
  if (!*created) return make_error(window_text("Unable to import file"));
  NewFile target = std::move(**created);
  Status copied = copy_content(source->get(), target.fd.get());
  // Some file systems report a failed write only at close, so its result counts as well, but it
  // does not replace an earlier copy error.
  if (target.fd.close() != 0 && copied) copied = make_error(os_error_text(errno));
  if (!copied) {
    ::unlinkat(dir.get(), target.name.c_str(), 0);
    // The incomplete copy has been unlinked by now, so a failed import leaves no truncated draft
    // that looks like a whole one.
    return make_error(fmt::format("{}: {}", path_text(*folder / target.name), copied.error()));
  }
  return RelPathResult{target.name, window_text("Imported to anonymous drafts")};
}

// The arguments listed after a function stand in the order of its parameters, so a changed
// signature needs its entry here changed too.
void register_external_file_commands(CommandTable& table) {
  table.add({
      quick_command("open_external_file", open_external_file, arg<std::string>("filePath")),
      quick_command("save_external_file", save_external_file, arg<std::string>("filePath"),
                    arg<std::string>("content")),
      quick_command("remove_external_file", remove_external_file, arg<std::string>("filePath")),
      quick_command("list_external_files", list_external_files),
      quick_command("clear_external_files", clear_external_files),
      quick_command("classify_external_open_target", classify_external_open_target, injected_data_path(),
                    arg<std::string>("filePath")),
      quick_command("reveal_external_file_in_finder", reveal_external_file_in_finder, arg<std::string>("filePath")),
      quick_command("import_external_file_to_anonymous", import_external_file_to_anonymous,
                    arg<std::string>("filePath")),
  });
}

}  // namespace penlore
