#include "commands/imports/import_files.h"

#include <sys/stat.h>

#include <array>
#include <functional>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/files/after_write.h"
#include "commands/files/file_names.h"
#include "commands/files/file_read.h"
#include "commands/imports/markdown_links.h"
#include "commands/settings/desktop_settings.h"
#include "lib/json.h"
#include "storage/files/contained_path.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "storage/files/new_file.h"
#include "storage/index/document_fields.h"
#include "utils/datetime.h"
#include "utils/folder_walk.h"
#include "utils/local_time_format.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/text_search.h"
#include "utils/unicode.h"
#include "utils/url.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(ImportedFile, original_name, dest_path, category, size)
PENLORE_JSON_RECORD(ImportResult, success, imported, errors)

namespace {

constexpr std::string_view kImportsFolder = "imports";
constexpr std::string_view kUnreadableCode = "[binary or unreadable]";

constexpr std::array<std::string_view, 10> kMarkdownExtensions = {
    "md", "mdx", "markdown", "txt", "text", "log", "cfg", "conf", "ini", "env"};
constexpr std::array<std::string_view, 9> kImportImageExtensions = {"png", "jpg",  "jpeg", "gif", "svg",
                                                              "webp", "bmp", "ico",  "avif"};
constexpr std::array<std::string_view, 13> kDocumentExtensions = {
    "pdf", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "csv", "tsv", "rtf", "odt", "ods", "odp"};
constexpr std::array<std::string_view, 33> kCodeExtensions = {
    "c",    "h",    "rs",   "py",   "js",   "ts",    "go",   "kt",   "rb",   "sh",   "tsx",
    "jsx",  "cpp",  "hpp",  "php",  "zsh",  "sql",   "yml",  "xml",  "css",  "vue",  "java",
    "bash", "fish", "yaml", "toml", "json", "html",  "scss", "sass", "less", "swift", "svelte"};

constexpr std::array<std::string_view, 14> kSkippedFolders = {
    ".hg",    ".git",   ".svn",     "dist",      "build",       ".next",       ".nuxt",
    ".vite",  "target", ".cache",   "coverage",  kMetadataFolder, ".svelte-kit", "node_modules"};

std::string lossy_text(const fs::path& path) { return lossy_utf8(path.native()); }

// `name` with every trailing "." + `extension` removed and ".md" appended.
std::string markdown_name(std::string name, const std::string& extension) {
  const std::string suffix = "." + extension;
  while (name.size() >= suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name + ".md";
}

std::string wrapped_text_document(const FileNameParts& parts, const std::string& time,
                                  const std::string& name, const std::string& text) {
  return fmt::format("---\ntitle: {}\ndate: {}\nsource: import\noriginal: {}\n---\n\n{}\n",
                     parts.stem, time, name, text);
}

std::string code_document(const FileNameParts& parts, const std::string& time, const std::string& name,
                          const std::string& text) {
  const std::string& ext = *parts.extension;
  return fmt::format(
      "---\ntitle: {}\ndate: {}\nsource: import\nlanguage: {}\noriginal: {}\n---\n\n# {}\n\n"
      "```{}\n{}\n```\n",
      parts.stem, time, ext, name, parts.stem, ext, text);
}

std::string companion_note(ImportCategory category, const std::string& time, const std::string& name,
                           const std::string& copy_name) {
  if (category == ImportCategory::image) {
    return fmt::format("---\ndate: {}\nsource: import\ntype: image\noriginal: {}\n---\n\n![{}]({})\n",
                       time, name, name, copy_name);
  }
  const char* type = category == ImportCategory::document ? "document" : "file";
  return fmt::format("---\ntitle: {}\ndate: {}\nsource: import\ntype: {}\noriginal: {}\n---\n\n[{}]({})\n",
                     name, time, type, name, name, copy_name);
}

// Writes `content` under `name` in the imports folder, or under the first
// free numbered name; returns the repository-relative path written.
Result<std::string> write_import_file(const fs::path& imports_dir, const std::string& name,
                                      std::string_view content) {
  auto written = write_new_file(imports_dir, name, content);
  if (!written) return written.err();
  return fmt::format("{}/{}", kImportsFolder, *written);
}

std::uint64_t size_limit_bytes() {
  return clamp_import_size_limit_kb(load_desktop_settings().import_file_size_limit_kb) * 1024;
}

bool has_hidden_component(const fs::path& path) {
  for (const fs::path& part : path) {
    const std::string& text = part.native();
    // "." and ".." name no hidden folder.
    if (text == "." || text == "..") continue;
    if (text.starts_with('.')) return true;
  }
  return false;
}

bool is_walk_candidate(const fs::path& path) {
  const FileNameParts parts = split_file_name(path.filename().native());
  if (!parts.extension || !is_valid_utf8(*parts.extension)) return false;
  const std::string ext = to_lower(*parts.extension);
  if (import_category(ext) == ImportCategory::other) return false;
  return !has_hidden_component(path);
}

// Depth first, each folder's entries in the order the file system lists
// them. Links below the dropped folder are never followed into; a link to a
// file counts as a file. Entries that cannot be read are passed over.
void walk_dropped_folder(const fs::path& dir, const std::function<void(const fs::path&)>& on_file) {
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    const fs::path path(entry.path);
    if (entry.kind == EntryKind::folder) {
      return is_skipped_import_entry(path) ? WalkStep::skip_folder : WalkStep::go_on;
    }
    if (is_regular_file_followed(entry) && is_walk_candidate(path)) on_file(path);
    return WalkStep::go_on;
  });
}

// A file of the drop as imported: what the result names, which file it came
// from, and for a text document what was written, whose links may name
// other files of the same drop.
struct DroppedFile {
  ImportedFile file;
  std::optional<std::pair<dev_t, ino_t>> source_id;
  fs::path source_folder;
  std::optional<std::string> document;
};

// The repository paths written for the dropped files, by the identity of
// the file each came from: a link names its file by any path (relative,
// through "..", a link, absolute), the file is one.
using DroppedByFile = std::map<std::pair<dev_t, ino_t>, std::string>;

std::optional<std::pair<dev_t, ino_t>> file_id(const struct stat& info) {
  return std::pair{info.st_dev, info.st_ino};
}

std::optional<std::pair<dev_t, ino_t>> file_id(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return file_id(info);
}

// Where a link of the document `document_path` (repository-relative),
// imported from `source_folder`, leads now when it names a file of the drop:
// that file's path from the document's folder, with the link's query or
// fragment kept. A link the reader would not take as a file (a web address,
// a fragment of the document itself) is left alone. The link is tried as
// written and, as other readers of the source took it, percent-decoded.
std::optional<std::string> link_into_drop(std::string_view destination, const fs::path& source_folder,
                                          const std::string& document_path, const DroppedByFile& dropped) {
  if (destination.empty() || destination.starts_with('#') || destination.starts_with("//") ||
      parse_url(destination)) {
    return std::nullopt;
  }
  const std::size_t cut = destination.find_first_of("?#");
  std::vector<std::pair<std::string_view, std::string_view>> forms = {{destination, {}}};
  if (cut != std::string_view::npos) forms.emplace_back(destination.substr(0, cut), destination.substr(cut));
  for (const auto& [path_text, suffix] : forms) {
    for (const std::string& name : {std::string(path_text), percent_decode(path_text)}) {
      if (name.empty()) continue;
      const fs::path path(name);
      const auto id = file_id(path.is_absolute() ? path : source_folder / path);
      const auto found = id ? dropped.find(*id) : dropped.end();
      if (found == dropped.end()) continue;
      const fs::path from = fs::path(document_path).parent_path();
      return fs::path(found->second).lexically_relative(from).generic_string() + std::string(suffix);
    }
  }
  return std::nullopt;
}

// The text documents of the drop, their links to other files of the drop
// pointed at those files' new names (a picture stored with its date before
// its name, a text file that became a ".md" document, a name taken by an
// earlier import). A document whose rewrite fails keeps what was written.
void relink_dropped_documents(const fs::path& root, const std::vector<DroppedFile>& files) {
  DroppedByFile dropped;
  for (const DroppedFile& file : files) {
    if (file.source_id) dropped.emplace(*file.source_id, file.file.dest_path);
  }
  for (const DroppedFile& file : files) {
    if (!file.document) continue;
    const std::string& document_path = file.file.dest_path;
    const std::string relinked = replace_link_destinations(*file.document, [&](std::string_view destination) {
      return link_into_drop(destination, file.source_folder, document_path, dropped);
    });
    if (relinked != *file.document) (void)write_file_atomically(root / document_path, relinked);
  }
}

}  // namespace

const char* import_category_name(ImportCategory category) {
  switch (category) {
    case ImportCategory::markdown: return "Markdown";
    case ImportCategory::image: return "Image";
    case ImportCategory::document: return "Document";
    case ImportCategory::code: return "Code";
    case ImportCategory::other: break;
  }
  return "Other";
}

ImportCategory import_category(std::string_view extension) {
  if (is_one_of(extension, kMarkdownExtensions)) return ImportCategory::markdown;
  if (is_one_of(extension, kImportImageExtensions)) return ImportCategory::image;
  if (is_one_of(extension, kDocumentExtensions)) return ImportCategory::document;
  if (is_one_of(extension, kCodeExtensions)) return ImportCategory::code;
  return ImportCategory::other;
}

bool is_skipped_import_entry(const fs::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return false;
  return name.starts_with('.') || is_one_of(name, kSkippedFolders);
}

Result<std::string> read_import_text(const fs::path& path) {
  auto read = read_regular_file(path, size_limit_bytes());
  if (!read) return make_error(fmt::format(window_text("Failed to read file: {}"), read.error()));
  if (read->over_limit) return make_error(file_too_large_message(read->size, size_limit_bytes()));
  return lossy_utf8(read->bytes);
}

namespace {

Result<DroppedFile> import_dropped_file(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::status(path, ec)) || ec)
    return make_error(fmt::format(window_text("File not found: {}"), path.native()));

  const std::string name = lossy_text(path.filename());
  const FileNameParts parts = split_file_name(name);
  const ImportCategory category =
      parts.extension ? import_category(to_lower(*parts.extension)) : ImportCategory::other;

  // One bounded read of a regular file: a FIFO or device is refused at once,
  // and a file growing past the limit is caught by the read itself.
  const std::uint64_t limit = size_limit_bytes();
  auto source = read_regular_file(path, limit);
  if (source && source->over_limit) return make_error(file_too_large_message(source->size, limit));
  // A code file that cannot be read is still imported, with a placeholder
  // text; something that is not a file at all is not.
  if (!source && (category != ImportCategory::code || source.error() == kNotAFileMessage)) {
    const bool copied = category == ImportCategory::image || category == ImportCategory::document ||
                        category == ImportCategory::other;
    return make_error(copied ? fmt::format(window_text("Failed to copy file: {}"), source.error())
                             : fmt::format(window_text("Failed to read file: {}"), source.error()));
  }
  std::uint64_t size = source ? source->size : 0;
  if (!source) {
    if (const auto stat_size = fs::file_size(path, ec); !ec) size = stat_size;
  }
  DroppedFile dropped;
  dropped.source_id = source ? file_id(source->info) : file_id(path);
  dropped.source_folder = fs::absolute(path, ec).parent_path();

  const TimePoint now = penlore::now();
  const std::string time = timestamp_text(now);
  const std::string dest_name = category == ImportCategory::markdown
                                    ? name
                                    : fmt::format("{}-{}", format_local_time(now, "%Y%m%d"), name);
  auto imports_dir = contained_write_path(root, kImportsFolder, CreateFolders::path);
  if (!imports_dir)
    return make_error(
        fmt::format(window_text("Failed to create directory: {}"), imports_dir.error()));

  Result<std::string> written = make_error("");
  switch (category) {
    case ImportCategory::markdown: {
      std::string text = lossy_utf8(source->bytes);
      // Front matter of its own is kept as it is; either way the document
      // goes to a ".md" path so that it is indexed and listed.
      std::string document = text.starts_with("---")
                                 ? std::move(text)
                                 : wrapped_text_document(parts, time, name, text);
      const std::string md_name =
          is_markdown_name(dest_name) ? dest_name : markdown_name(dest_name, *parts.extension);
      written = write_import_file(*imports_dir, md_name, document);
      if (!written)
        return make_error(fmt::format(window_text("Failed to write: {}"), written.error()));
      dropped.document = std::move(document);
      break;
    }
    case ImportCategory::code: {
      const std::string text = source ? lossy_utf8(source->bytes) : std::string(kUnreadableCode);
      const std::string document = code_document(parts, time, name, text);
      written =
          write_import_file(*imports_dir, markdown_name(dest_name, *parts.extension), document);
      if (!written)
        return make_error(fmt::format(window_text("Failed to write: {}"), written.error()));
      break;
    }
    case ImportCategory::image:
    case ImportCategory::document:
    case ImportCategory::other: {
      written = write_import_file(*imports_dir, dest_name, source->bytes);
      if (!written)
        return make_error(fmt::format(window_text("Failed to copy file: {}"), written.error()));
      // The note is a convenience: the copy counts as imported without it,
      // and anything already standing at its path is left alone.
      const std::string copy_name = fs::path(*written).filename().native();
      (void)create_new_file(*imports_dir / (copy_name + ".md"),
                            companion_note(category, time, name, copy_name));
      break;
    }
  }
  dropped.file = ImportedFile{name, *written, import_category_name(category), size};
  return dropped;
}

void record(ImportResult& result, std::vector<DroppedFile>& dropped, Result<DroppedFile> outcome) {
  if (outcome) {
    result.imported.push_back(outcome->file);
    dropped.push_back(std::move(outcome).value());
  } else {
    result.errors.push_back(outcome.error());
  }
}

}  // namespace

Result<ImportedFile> import_one_file(const fs::path& root, const fs::path& path) {
  auto dropped = import_dropped_file(root, path);
  if (!dropped) return dropped.err();
  return std::move(dropped->file);
}

std::optional<std::string> import_commit_message(const std::vector<ImportedFile>& imported) {
  if (imported.empty()) return std::nullopt;
  if (imported.size() == 1) return "import: " + imported.front().original_name;
  return fmt::format("import: {} files", imported.size());
}

ImportResult import_paths(const fs::path& root, const std::vector<std::string>& paths) {
  ImportResult result;
  std::vector<DroppedFile> dropped;
  for (const std::string& entry : paths) {
    const fs::path path(entry);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      walk_dropped_folder(path, [&](const fs::path& file) { record(result, dropped, import_dropped_file(root, file)); });
    } else {
      record(result, dropped, import_dropped_file(root, path));
    }
  }
  relink_dropped_documents(root, dropped);
  result.success = result.errors.empty();
  return result;
}

Result<ImportResult> import_files(const fs::path& root, const std::vector<std::string>& paths) {
  ImportResult result = import_paths(root, paths);
  if (auto message = import_commit_message(result.imported)) {
    WriteChange change;
    for (const ImportedFile& file : result.imported) change.written.push_back(file.dest_path);
    change.commit_message = std::move(*message);
    change.report = CommitReport::quiet;
    after_write(root, std::move(change));
  }
  return result;
}

void register_file_import_commands(CommandTable& table) {
  table.add(long_command("import_files", import_files, injected_data_dir(),
                         arg<std::vector<std::string>>("paths")));
}

}  // namespace penlore
