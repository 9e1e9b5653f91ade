// Files pasted into a note: decoded from Base64 and kept inside the data
// directory (images in the day's folder under clips, PDF documents under
// imports/docs, everything else under imports/other), answered with a
// Markdown link for the note text, and committed in the background.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/datetime.h"
#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

struct PastedAttachment {
  std::string path;      // repository-relative, "/" separators
  std::string markdown;  // link to "/" + path
  std::string message;   // "Attachment saved"
};
void to_json(Json& j, const PastedAttachment& a);

// The extension for a MIME type ("bin" for any type not in the table).
std::string attachment_extension(std::string_view mime_type);

// Stores the attachment under `root` with the time texts of `now` and
// returns its record; starts no commit. A name already taken in that second
// gets "-1", "-2", ... before its extension. The file name's extension is
// kept when it is 1 to 10 ASCII letters and digits; otherwise the MIME
// type's (`attachment_extension`) is used.
Result<PastedAttachment> store_pasted_attachment(const std::filesystem::path& root,
                                                 std::string_view base64_data,
                                                 std::string_view mime_type,
                                                 const std::optional<std::string>& file_name,
                                                 TimePoint now);

// The command: stores the attachment in the data directory `root` and hands
// "attach: {path}" to the background commit and sync.
Result<PastedAttachment> save_pasted_attachment(const std::filesystem::path& root,
                                                const std::string& base64_data,
                                                const std::string& mime_type,
                                                const std::optional<std::string>& file_name);

}  // namespace penlore
