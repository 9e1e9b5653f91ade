/*
 * Turns an image reference from the page into bytes, a MIME type and perhaps a name, then writes
 * them as a new file in one of the user's folders. The command tries its sources in a fixed order:
 * a repository path, then an inline data URL, then a web address. Each reader yields the same
 * structure, so naming and writing are shared from there on. The source also decides how far the
 * extension of a given name is believed. Errors are passed up as results, and the write comes
 * last, so a failed read or download leaves no file behind.
 */
#include "commands/clips/image_save.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/files/file_names.h"
#include "commands/files/file_read.h"
#include "commands/settings/desktop_settings.h"
#include "lib/http_client.h"
#include "lib/json.h"
#include "storage/files/files.h"
#include "storage/files/new_file.h"
#include "utils/base64.h"
#include "utils/home.h"
#include "utils/local_time_format.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(SavedImage, path, message)

namespace {

constexpr std::string_view kImageFolderName = "Penlore";
constexpr std::string_view kDefaultImageStem = "penlore-image";
// The application's identifier, which names its data folder.
constexpr std::string_view kAppIdentifier = "app.penlore.desktop";

// Control characters (NUL included) of a name from the page are dropped;
// separators are dealt with by taking the name's last component.
std::string without_control_characters(std::string_view name) {
  std::string out;
  // The walk goes by character, not by byte: U+0080 to U+009F take two bytes in UTF-8, and those
  // byte values also occur inside ordinary letters.
  for_each_char(name, [&](char32_t c, std::string_view bytes) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
    out.append(bytes);
  });
  return out;
}

// The MIME type of a download: the Content-Type before any ";" when the
// header is plain printable ASCII and names an image type, else image/png.
std::string download_mime_type(const std::optional<std::string>& content_type) {
  if (!content_type) return "image/png";
  // The whole header is checked, parameters included, so one odd byte after the ";" also gives
  // image/png.
  for (char c : *content_type) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return "image/png";
  }
  // Without a ";" the search gives npos and the whole header is taken; "image/webp;q=1" gives
  // "image/webp".
  const std::string type = content_type->substr(0, content_type->find(';'));
  return type.starts_with("image/") ? type : "image/png";
}

// An empty string and no value are different answers: the first stands for proxy mode none, the
// second for every case left over, including custom mode with an empty URL.
std::optional<std::string> download_proxy(const DesktopSettings& settings) {
  if (settings.proxy_mode == ProxyMode::none) return std::string();
  if (settings.proxy_mode == ProxyMode::custom && !settings.proxy_url.empty()) return settings.proxy_url;
  return std::nullopt;
}

// The common result of the three readers. Only a repository file fills `base_name`; the other two
// leave the name to the caller or the default stem.
struct ImageContent {
  std::string bytes;
  std::string mime_type;
  std::optional<std::string> base_name;
};

Result<ImageContent> read_repo_image(const fs::path& root, const std::string& rel_path) {
  auto path = resolve_repo_file(root, rel_path);
  if (!path) return path.err();
  auto read = read_regular_file(*path, kReadFileBase64Limit);
  if (!read) return read.err();
  // A file over the limit is refused as a whole, so a cut-off image is never saved.
  if (read->over_limit) return make_error(file_too_large_message(read->size, kReadFileBase64Limit));
  const std::string base_name = path->filename().native();
  const FileNameParts parts = split_file_name(base_name);
  // The type follows from the extension alone; the bytes are not examined.
  return ImageContent{std::move(read->bytes), mime_for_extension(parts.extension.value_or("")),
                      base_name};
}

Result<ImageContent> decode_inline_image(std::string_view source) {
  auto url = parse_image_data_url(source);
  if (!url) return url.err();
  auto bytes = decode_base64_canonical(url->payload);
  if (!bytes) return bytes.err();
  return ImageContent{std::move(*bytes), std::move(url->mime_type), std::nullopt};
}

Result<ImageContent> download_image(const std::string& url) {
  HttpGetOptions options;
  // The settings are loaded for each download, so a changed proxy applies from the next one.
  options.proxy = download_proxy(load_desktop_settings());
  auto response = http_get(url, options);
  if (!response)
    return make_error(fmt::format(window_text("Download failed: {}"), response.error()));
  // A reply can arrive and still be no image: without this check the body of a 404 page would be
  // saved as a picture.
  if (response->status < 200 || response->status > 299) {
    return make_error(
        fmt::format(window_text("Download failed: HTTP {} {}"), response->status,
                    http_reason_phrase(response->status).value_or("<unknown status code>")));
  }
  return ImageContent{std::move(response->body), download_mime_type(response->content_type), std::nullopt};
}

// The folder of a user directory as the XDG user-dirs file names it
// (`XDG_<KEY>_DIR="$HOME/..."`), else ~/`fallback`; none when the file sets
// it to the home folder itself (the user turned it off) or it does not exist.
std::optional<fs::path> user_dir(const fs::path& home, std::string_view key, std::string_view fallback) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty variable counts as unset, since an empty path is not absolute either.
  const fs::path config =
      (config_home && fs::path(config_home).is_absolute()) ? fs::path(config_home) : home / ".config";
  fs::path dir = home / fallback;
  if (auto text = read_small_text_file(config / "user-dirs.dirs")) {
    const std::string prefix = fmt::format("XDG_{}_DIR=", key);
    std::string_view rest = *text;
    // A later matching line overrides an earlier one, but a line naming the home folder ends the
    // search at once. Malformed values are skipped and leave `dir` as it was.
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      std::string_view line = trim(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (!line.starts_with(prefix)) continue;
      std::string_view value = line.substr(prefix.size());
      // The size test comes first because a lone quote is both front and back, and removing two
      // characters from it would underflow the length.
      if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
      value = value.substr(1, value.size() - 2);
      if (value == "$HOME" || value == "$HOME/") return std::nullopt;
      if (value.starts_with("$HOME/")) {
        // With home /home/u, "$HOME/Bilder" loses its first six characters and becomes
        // /home/u/Bilder.
        dir = home / value.substr(6);
      } else if (value.starts_with('/')) {
        dir = fs::path(value);
      }
    }
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

// Existence is not checked here, unlike in `user_dir`: the folder is the last resort and is
// created when an image is saved.
fs::path app_data_folder(const fs::path& home) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const fs::path base =
      (data_home && fs::path(data_home).is_absolute()) ? fs::path(data_home) : home / ".local" / "share";
  return base / kAppIdentifier;
}

}  // namespace

std::string image_extension_for_mime(std::string_view mime_type) {
  if (mime_type == "image/jpeg") return "jpg";
  if (mime_type == "image/gif") return "gif";
  if (mime_type == "image/webp") return "webp";
  if (mime_type == "image/bmp") return "bmp";
  if (mime_type == "image/svg+xml") return "svg";
  return "png";
}

std::string mime_for_extension(std::string_view extension) {
  const std::string ext = ascii_lower(extension);
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  if (ext == "svg") return "image/svg+xml";
  return "image/png";
}

Result<ImageDataUrl> parse_image_data_url(std::string_view source) {
  const Error invalid = make_error(window_text("Invalid image data"));
  if (!source.starts_with("data:")) return invalid;
  const std::string_view rest = source.substr(5);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return invalid;
  const std::string_view header = rest.substr(0, comma);

  // The first ";" field is the type; one of the others must say base64.
  std::string mime;
  bool base64 = false;
  size_t start = 0;
  // The exit is in the middle so that the last field, which no ";" follows, is still handled.
  // "image/PNG;charset=x;base64" gives the type "image/png", skips "charset=x" and then sets the
  // flag.
  for (bool first = true;; first = false) {
    const size_t end = header.find(';', start);
    const std::string field = ascii_lower(header.substr(start, end == std::string_view::npos ? end : end - start));
    if (first) {
      mime = field;
    } else if (field == "base64") {
      base64 = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!mime.starts_with("image/")) return invalid;
  if (!base64) return invalid;
  return ImageDataUrl{mime, std::string(rest.substr(comma + 1))};
}

std::string build_image_file_name(const std::optional<std::string>& name, std::string_view mime_type,
                                  TimePoint now, ImageNameRule rule) {
  // Without a name both parts stay empty, so the MIME type supplies the extension and the default
  // stem is used.
  const FileNameParts parts = name ? split_file_name(without_control_characters(*name)) : FileNameParts{};
  std::string extension = image_extension_for_mime(mime_type);
  // For "notes.txt" with image/webp, `any_extension` keeps "txt" while `image_extensions_only`
  // gives "webp".
  if (parts.extension && !trim(*parts.extension).empty() &&
      (rule == ImageNameRule::any_extension || is_image_extension(*parts.extension))) {
    extension = *parts.extension;
  }
  const std::string stem =
      sanitize_file_name(trim(parts.stem).empty() ? std::string(kDefaultImageStem) : parts.stem);
  return fmt::format("{}-{}.{}", format_local_time(now, "%Y%m%d-%H%M%S"), stem, extension);
}

Result<fs::path> resolve_repo_file(const fs::path& root, std::string_view rel_path) {
  auto resolved = resolve_in_data_dir(root, rel_path, true);
  if (!resolved) return resolved.err();
  std::error_code ec;
  if (!fs::is_regular_file(*resolved, ec)) return make_error(window_text("File not found"));
  return resolved;
}

std::vector<fs::path> image_base_folders() {
  std::vector<fs::path> folders;
  auto home = home_dir();
  if (!home) return folders;
  if (auto pictures = user_dir(*home, "PICTURES", "Pictures")) folders.push_back(*pictures);
  if (auto downloads = user_dir(*home, "DOWNLOAD", "Downloads")) folders.push_back(*downloads);
  // Added whenever the home folder is known, so the list is empty only when it is not.
  folders.push_back(app_data_folder(*home));
  return folders;
}

Result<fs::path> save_image_to_pictures(std::string_view content, const std::string& file_name) {
  const std::vector<fs::path> bases = image_base_folders();
  if (bases.empty()) return make_error("unknown path");
  // Only the best folder is tried; if creating it or writing to it fails, the error is returned
  // and the next base is not used.
  const fs::path dir = bases.front() / kImageFolderName;
  if (auto created = create_dirs(dir); !created) return created.err();
  auto written = write_new_file(dir, file_name, content);
  if (!written) return written.err();
  // The name comes from the write, since it may differ from `file_name` when that was taken.
  return dir / *written;
}

Result<SavedImage> save_image_to_local(const AppHandle&, const fs::path& root,
                                       const std::string& source,
                                       const std::optional<std::string>& file_path,
                                       const std::optional<std::string>& file_name) {
  // Starts as the error for a source that no branch below accepts.
  Result<ImageContent> image = make_error(window_text("Unsupported image source"));
  ImageNameRule rule = ImageNameRule::any_extension;
  // A non-blank path wins even when `source` is also usable.
  if (file_path && !trim(*file_path).empty()) {
    image = read_repo_image(root, *file_path);
  } else if (source.starts_with("data:image/")) {
    image = decode_inline_image(source);
    rule = ImageNameRule::image_extensions_only;
  } else if (source.starts_with("http://") || source.starts_with("https://")) {
    image = download_image(source);
    rule = ImageNameRule::image_extensions_only;
  }
  if (!image) return image.err();
  if (image->bytes.empty()) return make_error(window_text("Image is empty"));

  // A given name wins over the repository file's own, even when blank; the default stem then
  // applies.
  const std::optional<std::string>& name = file_name ? file_name : image->base_name;
  const std::string stored_name = build_image_file_name(name, image->mime_type, now(), rule);
  auto path = save_image_to_pictures(image->bytes, stored_name);
  if (!path) return path.err();
  // File names are raw bytes on this platform and may not be valid UTF-8, which the JSON reply
  // needs.
  return SavedImage{lossy_utf8(path->native()), window_text("Image saved")};
}

void register_image_save_commands(CommandTable& table) {
  table.add(long_command("save_image_to_local", save_image_to_local, injected_app(),
                         injected_data_path(), arg<std::string>("source"),
                         opt<std::string>("filePath"), opt<std::string>("fileName")));
}

}  // namespace penlore
