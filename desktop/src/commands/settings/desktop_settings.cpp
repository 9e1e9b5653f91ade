/*
 * Reads, checks and writes the settings file, and reports one that cannot be used. A read goes
 * from bounded text through the TOML parser to `settings_from_table`, and a failure at any stage
 * gives plain defaults with a reason. `load_desktop_settings` passes that reason to
 * `report_unusable_settings`, which keeps a copy where it can and tells the user. A save follows
 * the same path before it replaces the file, so the report must come before the write. The only
 * state kept between calls is the once-only cleanup of temporary files and the set of contents
 * already reported.
 */
#include "commands/settings/desktop_settings.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "lib/record_reader.h"
#include "platform/desktop_services.h"
#include "storage/files/config.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "utils/regular_file.h"
#include "utils/sha256.h"
#include "utils/text_file.h"

namespace penlore {

Result<KeyboardShortcuts> ValueReader<KeyboardShortcuts>::read(const Json& value) {
  KeyboardShortcuts r;
  return read_record(value, "KeyboardShortcuts",
                     {field("global_search", Presence::defaulted, r.global_search),
                      field("app_search", Presence::defaulted, r.app_search),
                      field("quick_note", Presence::defaulted, r.quick_note),
                      field("find_in_document", Presence::defaulted, r.find_in_document),
                      field("edit_selected", Presence::defaulted, r.edit_selected),
                      field("delete_selected", Presence::defaulted, r.delete_selected)},
                     std::move(r));
}

PENLORE_JSON_RECORD(KeyboardShortcuts, global_search, app_search, quick_note, find_in_document,
                    edit_selected, delete_selected)

const char* proxy_mode_text(ProxyMode mode) {
  // These texts go into both the settings file and the JSON. `proxy_mode_from_text` must accept
  // each of them, or a saved file would be refused at the next read. There is no `default` label,
  // so a compiler can warn when a new mode is not handled.
  switch (mode) {
    case ProxyMode::none: return "none";
    case ProxyMode::custom: return "custom";
    case ProxyMode::system: break;
  }
  return "system";
}

void to_json(Json& j, ProxyMode mode) { j = proxy_mode_text(mode); }

PENLORE_JSON_RECORD(DesktopSettings, autostart, clipboard_autostart, control_copy_paste, proxy_mode,
                    proxy_url, shortcuts, import_file_size_limit_kb)

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The settings file is a few hundred bytes; a copy of a bad one is kept up
// to this size.
constexpr std::uint64_t kSettingsFileLimit = 64 * 1024;
// 16 MiB, well above the reading limit: a file of 100 KiB is refused as settings but can still be
// copied.
constexpr std::uint64_t kSettingsCopyLimit = 16ull << 20;
// One text for every rule that `settings_from_table` checks, so an unknown proxy mode is reported
// with these words too.
constexpr const char* kSettingsRuleBroken =
    "a setting is missing or holds a value of the wrong kind (autostart must be true or false)";

// A present key of the wrong type makes the whole file unusable; an absent
// key leaves `target` at its default.
bool read_bool(const toml::table& table, std::string_view key, bool& target) {
  const toml::node* node = table.get(key);
  if (!node) return true;
  // No conversion takes place: `1` or a quoted "true" is not a boolean and fails the read.
  const auto* value = node->as_boolean();
  if (!value) return false;
  target = value->get();
  return true;
}

bool read_string(const toml::table& table, std::string_view key, std::string& target) {
  const toml::node* node = table.get(key);
  if (!node) return true;
  const auto* value = node->as_string();
  if (!value) return false;
  // An empty string is a value like any other and replaces the default.
  target = value->get();
  return true;
}

std::optional<ProxyMode> proxy_mode_from_text(std::string_view text) {
  // The match is exact, including case: "System" gives no mode, and the caller then refuses the
  // file.
  if (text == "system") return ProxyMode::system;
  if (text == "none") return ProxyMode::none;
  if (text == "custom") return ProxyMode::custom;
  return std::nullopt;
}

bool read_shortcuts(const toml::table& table, KeyboardShortcuts& s) {
  const toml::node* node = table.get("shortcuts");
  if (!node) return true;
  const toml::table* shortcuts = node->as_table();
  if (!shortcuts) return false;
  // Stops at the first key of the wrong type. The keys read before it have already changed `s`,
  // which does no harm because the caller then drops the whole record.
  return read_string(*shortcuts, "global_search", s.global_search) &&
         read_string(*shortcuts, "app_search", s.app_search) &&
         read_string(*shortcuts, "quick_note", s.quick_note) &&
         read_string(*shortcuts, "find_in_document", s.find_in_document) &&
         read_string(*shortcuts, "edit_selected", s.edit_selected) &&
         read_string(*shortcuts, "delete_selected", s.delete_selected);
}

std::optional<DesktopSettings> settings_from_table(const toml::table& table) {
  DesktopSettings s;
  const toml::node* autostart = table.get("autostart");
  // `autostart` is the one required key, and `read_bool` accepts an absent key, so its presence is
  // checked here first. An empty file therefore counts as unusable, unlike a missing one.
  if (!autostart || !autostart->is_boolean()) return std::nullopt;
  if (!read_bool(table, "autostart", s.autostart) ||
      !read_bool(table, "clipboard_autostart", s.clipboard_autostart) ||
      !read_bool(table, "control_copy_paste", s.control_copy_paste) ||
      !read_string(table, "proxy_url", s.proxy_url) || !read_shortcuts(table, s.shortcuts)) {
    return std::nullopt;
  }
  if (const toml::node* mode = table.get("proxy_mode")) {
    const auto* text = mode->as_string();
    if (!text) return std::nullopt;
    auto parsed = proxy_mode_from_text(text->get());
    if (!parsed) return std::nullopt;
    s.proxy_mode = *parsed;
  }
  if (const toml::node* limit = table.get("import_file_size_limit_kb")) {
    const auto* number = limit->as_integer();
    // The sign is checked before the cast: -1 would turn into a huge unsigned number and be
    // clamped to 20480 instead of refused. A float such as 2048.0 is no integer and fails as well.
    if (!number || number->get() < 0) return std::nullopt;
    // A number out of bounds is corrected and does not spoil the file: 100 becomes 500, and 50000
    // becomes 20480.
    s.import_file_size_limit_kb = clamp_import_size_limit_kb(static_cast<std::uint64_t>(number->get()));
  }
  return s;
}

// One `key = value` line, the value written by the TOML writer: strings
// always in double quotes with escapes, other than that UTF-8 as given.
template <typename T>
void write_line(std::ostringstream& out, std::string_view key, T&& value) {
  // Each line is a table of one entry, since a single TOML table would sort its keys and lose the
  // order chosen below. Naming this one flag replaces the formatter's default flags, among them
  // the one that allows single-quoted strings.
  out << toml::toml_formatter{toml::table{{key, std::forward<T>(value)}}, toml::format_flags::allow_unicode_strings}
      << '\n';
}

Result<std::string> settings_toml(const DesktopSettings& s) {
  // TOML integers are signed 64-bit. Without this check the cast below could write a negative
  // number, which the next read would refuse.
  if (s.import_file_size_limit_kb > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return make_error("integer out of range for TOML: import_file_size_limit_kb");
  }
  std::ostringstream out;
  write_line(out, "autostart", s.autostart);
  write_line(out, "clipboard_autostart", s.clipboard_autostart);
  write_line(out, "control_copy_paste", s.control_copy_paste);
  write_line(out, "proxy_mode", proxy_mode_text(s.proxy_mode));
  write_line(out, "proxy_url", s.proxy_url);
  write_line(out, "import_file_size_limit_kb", static_cast<std::int64_t>(s.import_file_size_limit_kb));
  // All top-level keys must be written before this header, because TOML assigns every later line
  // to `shortcuts`. With `autostart` below it, the next read would find that key missing and
  // refuse the file.
  out << "\n[shortcuts]\n";
  const KeyboardShortcuts& k = s.shortcuts;
  write_line(out, "global_search", k.global_search);
  write_line(out, "app_search", k.app_search);
  write_line(out, "quick_note", k.quick_note);
  write_line(out, "find_in_document", k.find_in_document);
  write_line(out, "edit_selected", k.edit_selected);
  write_line(out, "delete_selected", k.delete_selected);
  return out.str();
}

}  // namespace

fs::path desktop_settings_path() {
  return metadata_path(sync_dir(), MetadataFile::desktop_settings);
}

KeyboardShortcuts default_keyboard_shortcuts() { return KeyboardShortcuts{}; }

std::uint64_t clamp_import_size_limit_kb(std::uint64_t kb) {
  return std::clamp(kb, kImportSizeLimitMinKb, kImportSizeLimitMaxKb);
}

SettingsRead read_desktop_settings() {
  const fs::path path = desktop_settings_path();
  // A write killed midway leaves its temporary file beside: the first read
  // of the process removes those of writers that are gone.
  static std::once_flag cleaned;
  std::call_once(cleaned, [&] { remove_abandoned_temps_of(path); });
  struct stat info;
  // No file is no fault: the defaults, silently.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return {};
  // Bounded and without waiting: a FIFO or a device in the file's place
  // must not hold the start or the settings page.
  auto text = read_small_text_file(path, kSettingsFileLimit);
  // From here on each failure returns a fresh `DesktopSettings` with its reason, so no value from
  // a half-read file gets out.
  if (!text) return {DesktopSettings{}, text.error()};
  // A view into `text`, which must stay alive until the parse is done.
  std::string_view body = *text;
  if (body.starts_with(kUtf8Bom)) body.remove_prefix(kUtf8Bom.size());
  auto table = parse_toml_table(body);
  if (!table) return {DesktopSettings{}, "not valid TOML: " + table.error()};
  auto settings = settings_from_table(*table);
  if (!settings) return {DesktopSettings{}, kSettingsRuleBroken};
  return {std::move(*settings), std::nullopt};
}

std::optional<fs::path> report_unusable_settings(const std::string& reason) {
  const fs::path path = desktop_settings_path();
  // What the file holds decides whether it was reported: the same bad file
  // is reported once, a file broken again after a repair once more.
  auto bytes = read_regular_file(path, kSettingsCopyLimit);
  // A file that cannot be read or is over the limit has no full content to hash. The reason's text
  // stands in for it below, so the same failure is still reported once.
  const bool copyable = bytes && !bytes->over_limit;
  const std::string digest = sha256_hex(copyable ? bytes->bytes : reason);
  {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // A path cannot contain a zero byte, so the path and the digest cannot run together into
    // another pair's key. Of two threads that find the same bad content, one inserts and goes on
    // and the other returns here. The lock ends with this block, so copying and notifying do not
    // hold it.
    if (!reported.insert(path.native() + '\0' + digest).second) return std::nullopt;
  }
  std::optional<fs::path> copy;
  if (copyable) {
    // The name comes from the content, so the same bad file leads to the same copy after a
    // restart, and a different one gets its own name.
    const fs::path kept = path.parent_path() / (path.filename().native() + ".unreadable-" + digest.substr(0, 12));
    struct stat info;
    // An entry already under that name counts as the copy and is not written again; `lstat` also
    // sees a link whose target is gone. A new copy gets mode 0600, readable by its owner only. If
    // the write fails, `copy` stays empty and the message says so.
    if (::lstat(kept.c_str(), &info) == 0 || write_file_atomically(kept, bytes->bytes, 0600, true)) copy = kept;
  }
  const std::string kept_text =
      copy ? fmt::format("a copy of it was kept as {}", copy->filename().string())
           : std::string("no copy of it could be kept");
  spdlog::warn("desktop settings file {} could not be read ({}); the default settings are used and {}",
               path.string(), reason, kept_text);
  // Without a notifier the log line is the only report. A notification that fails is ignored and
  // does not change the answer.
  if (Notifier* notifier = desktop_services().notifier) {
    (void)notifier->show(
        "Settings could not be read",
        fmt::format("{}: {}. Penlore uses the default settings until one is changed; {}.",
                    path.filename().string(), reason, kept_text));
  }
  return copy;
}

DesktopSettings load_desktop_settings() {
  SettingsRead read = read_desktop_settings();
  if (read.unusable) report_unusable_settings(*read.unusable);
  // The move is spelled out because a member of a local object is otherwise copied on return.
  return std::move(read.settings);
}

Status save_desktop_settings(const DesktopSettings& settings) {
  const fs::path path = desktop_settings_path();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return make_error(ec.message());
  // The text is made before the old file is replaced, so a record that cannot be written as TOML
  // leaves the stored settings as they were.
  auto text = settings_toml(settings);
  if (!text) return text.err();
  // A file that cannot be read is reported, and kept beside, before it is
  // replaced (the load before this save has usually done it already).
  if (auto current = read_desktop_settings(); current.unusable) report_unusable_settings(*current.unusable);
  return write_file_atomically(path, *text);
}

}  // namespace penlore
