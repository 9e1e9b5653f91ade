/*
 * Decodes a pasted base64 payload, builds a time-stamped name from the given file name and MIME
 * type, writes the bytes below clips/ or imports/, and answers with the path and a Markdown link
 * to it. The storing function takes the time as an argument and does the file work; the saving
 * function supplies the current time and hands the new path to after_write only when storing
 * succeeded. Payload and path are checked before the write, so a refusal stores no attachment.
 */
#include "commands/notes/notes_attachments.h"

#include <fmt/format.h>

#include "commands/files/after_write.h"
#include "commands/files/file_names.h"
#include "commands/notes/note_changes.h"
#include "lib/json.h"
#include "storage/files/contained_path.h"
#include "storage/files/files.h"
#include "storage/files/new_file.h"
#include "utils/base64.h"
#include "utils/local_time_format.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(PastedAttachment, path, markdown, message)

namespace {

// Replaces every " )" by ")", left to right, without overlaps.
std::string close_link(std::string link) {
  // Erasing the blank leaves `pos` on the parenthesis and the search never goes back, so "x  )"
  // with two blanks becomes "x )".
  size_t pos = 0;
  while ((pos = link.find(" )", pos)) != std::string::npos) link.erase(pos, 1);
  return link;
}

constexpr size_t kMaxExtensionLength = 10;

// An extension from the page that names a file type and nothing else: ASCII
// letters and digits, at most ten of them.
bool is_plain_extension(std::string_view extension) {
  // An empty extension would leave the stored name ending in a dot.
  if (extension.empty() || extension.size() > kMaxExtensionLength) return false;
  for (char c : extension) {
    // Spelled-out ranges do not depend on the locale, and bytes of non-ASCII characters fail them.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

// The whole string must match: "text/plain; charset=utf-8" gives "bin", and so does an image type
// not listed.
std::string attachment_extension(std::string_view mime_type) {
  if (mime_type == "image/png") return "png";
  if (mime_type == "image/gif") return "gif";
  if (mime_type == "image/jpeg") return "jpg";
  if (mime_type == "image/webp") return "webp";
  if (mime_type == "text/plain") return "txt";
  if (mime_type == "text/markdown") return "md";
  if (mime_type == "application/pdf") return "pdf";
  return "bin";
}

// `now` is one instant for the day and the time of day, so the two agree even around midnight.
Result<PastedAttachment> store_pasted_attachment(const fs::path& root, std::string_view base64_data,
                                                 std::string_view mime_type,
                                                 const std::optional<std::string>& file_name,
                                                 TimePoint now) {
  auto content = decode_base64_canonical(base64_data);
  if (!content) return content.err();
  if (content->empty()) return make_error(window_text("Attachment is empty"));

  const FileNameParts parts = file_name ? split_file_name(*file_name) : FileNameParts{};
  // Decides the folder, the fallback stem and the link form, also for an image type whose
  // extension ends up as "bin".
  const bool is_image = mime_type.starts_with("image/");
  // The file's own extension wins over the MIME type when it is plain; "p-f" with application/pdf
  // is refused and becomes "pdf".
  const std::string extension = parts.extension && is_plain_extension(*parts.extension)
                                    ? *parts.extension
                                    : attachment_extension(mime_type);
  const std::string stem =
      sanitize_file_name(!parts.stem.empty() ? parts.stem : is_image ? "pasted-image" : "pasted-file");
  // At 14:05:09 the stem "pasted-image" with "png" gives "14-05-09-pasted-image.png".
  const std::string stored_name =
      fmt::format("{}-{}.{}", format_local_time(now, "%H-%M-%S"), stem, extension);

  std::string folder;
  std::string name;
  if (is_image) {
    folder = fmt::format("clips/{}", format_local_time(now, "%Y-%m-%d"));
    name = stored_name;
  } else {
    folder = mime_type == "application/pdf" ? "imports/docs" : "imports/other";
    // The image folder already carries the day; these folders are shared by all days, so the day
    // goes in front of the name.
    name = fmt::format("{}-{}", format_local_time(now, "%Y%m%d"), stored_name);
  }
  // The name comes partly from the page: the whole path must stay a file
  // inside the data directory.
  auto target = contained_write_path(root, fmt::format("{}/{}", folder, name));
  if (!target) return target.err();
  auto written = write_new_file(target->parent_path(), name, *content);
  if (!written) return written.err();

  // Uses the name write_new_file returns, not the one asked for, so that path and link lead to the
  // file written.
  const std::string path = fmt::format("{}/{}", folder, *written);
  // The link starts with "/" while the returned path does not; close_link then removes the blank
  // before the closing parenthesis.
  const std::string link =
      is_image ? fmt::format("![{}](/{} )", stem, path) : fmt::format("[{}](/{} )", stem, path);
  return PastedAttachment{path, close_link(link), window_text("Attachment saved")};
}

Result<PastedAttachment> save_pasted_attachment(const fs::path& root,
                                                const std::string& base64_data,
                                                const std::string& mime_type,
                                                const std::optional<std::string>& file_name) {
  auto saved = store_pasted_attachment(root, base64_data, mime_type, file_name, now());
  if (saved) {
    WriteChange change;
    change.written = {saved->path};
    change.commit_message = fmt::format("attach: {}", saved->path);
    after_write(root, std::move(change));
  }
  return saved;
}

}  // namespace penlore
