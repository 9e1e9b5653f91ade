/*
 * Turns a path from the page into a file's content or into a canonical path. The reading commands
 * share one bounded read: it first settles which path may be read, with looser or stricter rules
 * for absolute paths, then reads up to the command's own limit; text is then checked as UTF-8 and
 * picture bytes are encoded. Path resolution takes a separate way, which compares canonical paths
 * and reads nothing.
 */
#include "commands/files/file_read.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "commands/command_rows.h"
#include "commands/files/file_names.h"
#include "storage/files/contained_path.h"
#include "sync/working_tree/data_dir_reader.h"
#include "utils/base64.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {

namespace {

// What may be read by an absolute path.
enum class AbsoluteReads { any_file, images_only };

// A relative path through the checked join of the data directory; an
// absolute one as it stands.
Result<fs::path> readable_path(const fs::path& root, std::string_view file_path,
                               AbsoluteReads absolute) {
  // A string_view can hold a NUL, but the system calls take the path as a C string that ends
  // there: "a.txt\0.png" would pass the picture test below and then open "a.txt".
  if (file_path.find('\0') != std::string_view::npos) return make_error(kInvalidPathMessage);
  fs::path path(file_path);
  if (!path.is_absolute()) return resolve_contained_path(root, file_path, PathUse::read);
  // A name without an extension counts as "", which is in no list of pictures, so it is refused as
  // well.
  if (absolute == AbsoluteReads::images_only &&
      !is_image_extension(split_file_name(file_path).extension.value_or(""))) {
    return make_error(kNotAnImageMessage);
  }
  return path;
}

Result<std::string> read_bounded(const fs::path& root, std::string_view file_path,
                                 AbsoluteReads absolute, std::uint64_t limit) {
  auto path = readable_path(root, file_path, absolute);
  if (!path) return path.err();
  // A file of the data directory goes through its reader (no second name of
  // a file elsewhere either); an absolute path is read where it points.
  auto read = fs::path(file_path).is_absolute() ? read_regular_file(*path, limit)
                                                 : data_dir_reader(root).read(*path, limit);
  if (!read) return read.err();
  // Passing the limit comes back as a successful result with a flag, not as an error, so it needs
  // a test of its own before the bytes are handed on.
  if (read->over_limit) return make_error(file_too_large_message(read->size, limit));
  return std::move(read->bytes);
}

}  // namespace

Result<std::string> read_file(const fs::path& root, const std::string& file_path) {
  auto text = read_bounded(root, file_path, AbsoluteReads::any_file, kReadFileLimit);
  // A failed read skips the UTF-8 test and is returned with its own error.
  if (text && !is_valid_utf8(*text)) return make_error(kNotATextFileMessage);
  return text;
}

Result<std::string> read_file_bytes(const fs::path& root, const std::string& file_path) {
  return read_bounded(root, file_path, AbsoluteReads::images_only, kReadFileBase64Limit);
}

Result<std::string> read_file_base64(const fs::path& root, const std::string& file_path) {
  auto bytes = read_file_bytes(root, file_path);
  if (!bytes) return bytes.err();
  return encode_base64(*bytes);
}

// Both sides are made canonical before they are compared, so links are resolved in each; canonical
// fails for a path that does not exist, which is why a missing file gives the system's error text.
Result<fs::path> resolve_in_data_dir(const fs::path& data_dir, std::string_view rel_path,
                                     bool refuse_empty) {
  std::error_code ec;
  const fs::path root = fs::canonical(data_dir, ec);
  if (ec) return make_error(ec.message());
  // Leading slashes must go before the join below: joining an absolute right-hand path would
  // replace the root instead of extending it.
  std::string_view rel = trim(rel_path);
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  // The search is for the two dots anywhere in the text, so a name such as "a..b.md" is refused
  // too.
  if ((refuse_empty && rel.empty()) || rel.find("..") != std::string_view::npos) {
    return make_error(kInvalidPathMessage);
  }
  fs::path resolved = fs::canonical(root / rel, ec);
  if (ec) return make_error(ec.message());
  // Component-wise: /home/u/.penlore-other is not inside /home/u/.penlore.
  auto [root_end, unused] =
      std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  // The path is inside when every component of the root was matched. The root itself passes as
  // well, which is what an empty path resolves to.
  if (root_end != root.end()) return make_error(kInvalidPathMessage);
  return resolved;
}

// Empty input is allowed here: "" or "/" answers with the data directory's own path.
Result<std::string> resolve_sync_path(const fs::path& root, const std::string& rel_path) {
  auto resolved = resolve_in_data_dir(root, rel_path, false);
  if (!resolved) return resolved.err();
  return resolved->string();
}

void register_file_read_commands(CommandTable& table) {
  table.add({
      quick_command("read_file", read_file, injected_data_path(), arg<std::string>("filePath")),
      quick_command("read_file_base64", read_file_base64, injected_data_path(),
                    arg<std::string>("filePath")),
      quick_command("resolve_sync_path", resolve_sync_path, injected_data_path(),
                    arg<std::string>("relPath")),
  });
}

}  // namespace penlore
