#include "commands/files/moved_file.h"

#include <sys/stat.h>

#include "commands/command_rows.h"
#include "commands/notes/note_changes.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "storage/index/database_queries.h"
#include "storage/index/document_fields.h"
#include "sync/working_tree/data_dir_reader.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

// The Markdown files of `folder` (as the index takes them) of `size` bytes,
// looked at one by one; a file that cannot be looked at is passed over.
std::vector<std::string> files_of_size(const fs::path& root, const std::string& folder,
                                       std::size_t size) {
  std::vector<std::string> found;
  (void)walk_files(root / folder, [&](const fs::path& file) -> Status {
    struct stat info {};
    if (is_markdown_name(file.native()) && !is_excluded_path(file) &&
        ::lstat(file.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) == size) {
      found.push_back(file.lexically_relative(root).string());
    }
    return ok_status();
  });
  return found;
}

}  // namespace

Result<std::optional<std::string>> find_moved_file(const fs::path& root,
                                                   const std::string& file_path,
                                                   const std::string& content) {
  const std::string rel = normalize_repo_path(file_path);
  const size_t slash = rel.find('/');
  if (fs::path(file_path).is_absolute() || slash == std::string::npos)
    return std::optional<std::string>();
  struct stat info {};
  if (::lstat((root / rel).c_str(), &info) == 0) return std::optional<std::string>();
  const std::string folder = rel.substr(0, slash);
  auto candidates = query_documents_with_content(root, folder, content);
  // An index that cannot be brought up to date (a file of the data directory
  // it cannot read) does not know every file: the folder's own do.
  if (!candidates) candidates = files_of_size(root, folder, content.size());
  std::optional<std::string> moved;
  for (const std::string& candidate : *candidates) {
    if (candidate == rel) continue;
    auto read = data_dir_reader(root).read(root / candidate, content.size());
    if (!read || read->over_limit || read->bytes != content) continue;
    if (moved) return std::optional<std::string>();
    moved = candidate;
  }
  return moved;
}

void register_moved_file_commands(CommandTable& table) {
  table.add(long_command("find_moved_file", find_moved_file, injected_data_dir(),
                         arg<std::string>("filePath"), arg<std::string>("content")));
}

}  // namespace penlore
