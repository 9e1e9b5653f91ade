#include "platform/xdg_autostart.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "utils/home.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "penlore.desktop";

// Characters that make an Exec argument need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Inside quotes, these four take a backslash.
std::string quote_argument(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The escapes of a string value, applied over the Exec quoting; '%' is a
// field code unless doubled.
std::string escape_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '%': out += "%%"; break;
      default: out += c;
    }
  }
  return out;
}

Result<fs::path> entry_path() {
  auto dir = xdg_autostart_dir();
  if (!dir) return dir.err();
  return *dir / kEntryName;
}

// The value of `key` in the entry's [Desktop Entry] group, as written
// (blanks around '=' ignored); none when the group lacks it.
std::optional<std::string_view> entry_value(std::string_view text, std::string_view key) {
  bool in_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (in_group && equals != std::string_view::npos && trim(line.substr(0, equals)) == key) {
      return trim(line.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// What the desktop's session settings write into the user's entry to keep
// it from starting at login.
AutostartOff turned_off(std::string_view entry) {
  return AutostartOff{entry_value(entry, "X-GNOME-Autostart-enabled") == "false",
                      entry_value(entry, "Hidden") == "true"};
}

// The entry's text; none when there is no entry.
Result<std::optional<std::string>> read_entry(const fs::path& path) {
  // A small file the user may have replaced by anything: a bounded read of
  // a regular file only.
  auto current = read_regular_file(path, 64 * 1024);
  if (current) return std::optional<std::string>(std::move(current->bytes));
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::optional<std::string>();
  return current.err();
}

}  // namespace

Result<fs::path> xdg_autostart_dir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
  auto home = home_dir();
  if (!home) return home.err();
  return *home / ".config" / "autostart";
}

std::string desktop_entry_exec(const std::string& program, const std::vector<std::string>& args) {
  std::string exec = quote_argument(program);
  for (const auto& arg : args) {
    exec += ' ';
    exec += arg.empty() || arg.find_first_of(kReserved) != std::string::npos ? quote_argument(arg) : arg;
  }
  return escape_value(exec);
}

XdgAutostart::XdgAutostart(fs::path program, std::vector<std::string> args)
    : program_(std::move(program)), args_(std::move(args)) {}

Result<bool> XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path) return path.err();
  auto entry = read_entry(*path);
  if (!entry) return entry.err();
  return entry->has_value() && !turned_off(**entry).any();
}

std::string XdgAutostart::entry_text(AutostartOff off) const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Penlore\n"
         "Exec=" + desktop_entry_exec(program_.string(), args_) + "\n"
         "Icon=" + std::string(kAutostartIconName) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=" + (off.gnome_disabled ? "false" : "true") + "\n" +
         (off.hidden ? "Hidden=true\n" : "");
}

Status XdgAutostart::enable() {
  auto path = entry_path();
  if (!path) return path.err();
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return make_error(ec.message());
  return write_whole_file(*path, entry_text({}));
}

Result<bool> XdgAutostart::refresh() {
  auto path = entry_path();
  if (!path) return path.err();
  auto entry = read_entry(*path);
  if (!entry) return entry.err();
  // Missing means start at login is off.
  if (!entry->has_value()) return false;
  // The entry is the user's once written: while it starts this program,
  // whatever else it holds stays.
  if (entry_value(**entry, "Exec") == desktop_entry_exec(program_.string(), args_)) return false;
  if (Status written = write_whole_file(*path, entry_text(turned_off(**entry))); !written) return written.err();
  return true;
}

Status XdgAutostart::disable() {
  auto path = entry_path();
  if (!path) return path.err();
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}

}  // namespace penlore
