#include "commands/app/unsaved_edits.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "lib/record_reader.h"
#include "storage/files/data_layout.h"
#include "utils/text_file.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(KeptEdit, file_path, absolute_path, content, start_content)

namespace {

constexpr const char* kFileName = "unsaved_edits.json";
// Owner only: the file holds the user's text.
constexpr mode_t kFileMode = 0600;

// Stored under the names the page sends them by, and read back with the
// same reader.
Json stored(const UnsavedEdit& edit) {
  return Json{{"filePath", edit.file_path}, {"content", edit.content}, {"startContent", edit.start_content}};
}

std::string absolute_of(const fs::path& root, const std::string& file_path) {
  const fs::path path(file_path);
  return (path.is_absolute() ? path : root / path).lexically_normal().string();
}

}  // namespace

Result<UnsavedEdit> ValueReader<UnsavedEdit>::read(const Json& value) {
  UnsavedEdit r;
  return read_record(value, "UnsavedEdit",
                     {field("filePath", Presence::required, r.file_path),
                      field("content", Presence::required, r.content),
                      field("startContent", Presence::defaulted, r.start_content)},
                     std::move(r));
}

Result<std::vector<UnsavedEdit>> ValueReader<std::vector<UnsavedEdit>>::read(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<UnsavedEdit> edits;
  edits.reserve(value.size());
  for (const Json& item : value) {
    auto edit = ValueReader<UnsavedEdit>::read(item);
    if (!edit) return edit.err();
    edits.push_back(std::move(*edit));
  }
  return edits;
}

fs::path unsaved_edits_path(const fs::path& root) { return root / kMetadataFolder / kFileName; }

Status keep_unsaved_edits(const fs::path& root, const std::vector<UnsavedEdit>& edits) {
  const fs::path file = unsaved_edits_path(root);
  if (edits.empty()) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) return make_error(fmt::format("Cannot remove {}: {}", file.string(), ec.message()));
    return ok_status();
  }
  Json list = Json::array();
  for (const UnsavedEdit& edit : edits) list.push_back(stored(edit));
  return write_file_atomically(file, json_text(Json{{"edits", list}}), kFileMode, true);
}

Result<std::vector<KeptEdit>> kept_unsaved_edits(const fs::path& root) {
  const fs::path file = unsaved_edits_path(root);
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::vector<KeptEdit>{};
  auto text = read_file_bytes(file);
  if (!text) return text.err();
  const Json document = Json::parse(*text, nullptr, false);
  const auto edits = document.is_object() ? document.find("edits") : document.end();
  if (document.is_discarded() || !document.is_object() || edits == document.end() || !edits->is_array()) {
    return make_error(fmt::format("{} holds no kept edits", file.string()));
  }
  std::vector<KeptEdit> kept;
  for (const Json& value : *edits) {
    auto edit = ValueReader<UnsavedEdit>::read(value);
    if (!edit) return make_error(fmt::format("{}: {}", file.string(), edit.error()));
    kept.push_back(KeptEdit{edit->file_path, absolute_of(root, edit->file_path), std::move(edit->content),
                            std::move(edit->start_content)});
  }
  return kept;
}

void register_unsaved_edit_commands(CommandTable& table) {
  table.add({
      quick_command("keep_unsaved_edits", keep_unsaved_edits, injected_data_dir(),
                    arg<std::vector<UnsavedEdit>>("edits")),
      quick_command("kept_unsaved_edits", kept_unsaved_edits, injected_data_dir()),
  });
}

}  // namespace penlore
