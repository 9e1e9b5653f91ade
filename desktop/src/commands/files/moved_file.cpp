#include "commands/files/moved_file.h"

#include <sys/stat.h>

#include "commands/command_rows.h"
#include "commands/notes/note_changes.h"
#include "storage/index/database_queries.h"
#include "sync/working_tree/data_dir_reader.h"

namespace penlore {

namespace fs = std::filesystem;

Result<std::optional<std::string>> find_moved_file(const fs::path& root,
                                                   const std::string& file_path,
                                                   const std::string& content) {
  const std::string rel = normalize_repo_path(file_path);
  const size_t slash = rel.find('/');
  if (fs::path(file_path).is_absolute() || slash == std::string::npos)
    return std::optional<std::string>();
  struct stat info {};
  if (::lstat((root / rel).c_str(), &info) == 0) return std::optional<std::string>();
  auto candidates = query_documents_with_content(root, rel.substr(0, slash), content);
  if (!candidates) return candidates.err();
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
