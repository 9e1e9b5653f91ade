// The external files page's commands: opening and saving text files anywhere
// on the machine (remembered in the external files index), listing and
// forgetting them, telling which page shows a dropped file, showing a file in
// the file manager, and copying a file into the anonymous drafts folder.
//
// Quick commands on the user-interface thread. A path they are given must
// resolve to a regular file: a FIFO or device is refused before any read, so
// nothing here waits on one or copies one without end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/editor/external_files_index.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct ExternalFileContent {
  ExternalFileEntry entry;
  std::string content;
};
void to_json(Json& j, const ExternalFileContent& r);

struct ExternalFileSaved {
  ExternalFileEntry entry;
  std::string message;
};
void to_json(Json& j, const ExternalFileSaved& r);

struct ExternalOpenTarget {
  std::string kind;
  std::optional<std::string> page;
  std::optional<std::string> root;
  std::optional<std::string> rel_path;
  std::string file_path;
};
void to_json(Json& j, const ExternalOpenTarget& r);

struct RelPathResult {
  std::string rel_path;
  std::string message;
};
void to_json(Json& j, const RelPathResult& r);

Result<ExternalFileContent> open_external_file(const std::string& file_path);
Result<ExternalFileSaved> save_external_file(const std::string& file_path, const std::string& content);
// Forgets the entry whose stored path is exactly `file_path` (trimmed).
Result<std::vector<ExternalFileEntry>> remove_external_file(const std::string& file_path);
// Refreshes, de-duplicates and sorts the index, and writes it back.
Result<std::vector<ExternalFileEntry>> list_external_files();
Result<std::vector<ExternalFileEntry>> clear_external_files();
// `data_dir`: the data directory, which need not exist.
Result<ExternalOpenTarget> classify_external_open_target(const std::filesystem::path& data_dir,
                                                         const std::string& file_path);
// Through the desktop's file manager (platform/desktop_services.h).
Status reveal_external_file_in_finder(const std::string& file_path);
Result<RelPathResult> import_external_file_to_anonymous(const std::string& file_path);

// The file-name stem of an import: characters other than ASCII letters,
// digits, '-', '.' and '_' become '_'; '_' and then '.' trimmed at both
// ends; "file" when nothing is left.
std::string sanitize_import_stem(std::string_view stem);

}  // namespace penlore
