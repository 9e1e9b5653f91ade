/*
 * Finds the command-line tool on disk, asks it for its version and compares that with the
 * application's own. The status query takes the first usable candidate path, runs it and fills its
 * record step by step, so each early return leaves the later fields at their defaults. Both
 * version texts go through the same parser before they are compared.
 */
#include "commands/ai/cli_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "commands/command_rows.h"
#include "lib/json.h"
#include "updater/restart.h"
#include "updater/updater.h"
#include "utils/build_info.h"
#include "utils/home.h"
#include "utils/process.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(AppMeta, version, release_time, requires_cli, recommended_cli_version, updates_configured)
PENLORE_JSON_RECORD(CliStatus, installed, path, version, recommended_version, version_matches)

namespace {

std::optional<std::uint64_t> parse_piece(std::string_view piece) {
  std::uint64_t value = 0;
  const char* end = piece.data() + piece.size();
  auto [stop, error] = std::from_chars(piece.data(), end, value);
  // from_chars stops at the first non-digit without an error, so the end check is what refuses a
  // partly numeric piece; a value beyond 64 bits sets the error.
  if (piece.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string_view drop_leading_vs(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

bool is_executable_file(const fs::path& path, struct stat& info) {
  // stat follows links, so `info` describes the target: a link to the application carries the
  // application's own device and inode, which the search compares. AT_EACCESS tests with the
  // effective user and group, those that count when a program is started.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The running application's own file: the path saved at start-up, else the
// running process image. A copy of the desktop program under the tool's
// name (a link on PATH, an old install) must never be taken for the tool:
// the assistants would start a whole window for every tool call.
std::optional<std::pair<dev_t, ino_t>> running_application_file() {
  const fs::path& saved = program_identity().executable;
  struct stat info {};
  const char* path = saved.empty() ? "/proc/self/exe" : saved.c_str();
  // Without this identity the search goes on, but skips no candidate.
  if (::stat(path, &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

std::vector<fs::path> cli_candidates() {
  std::vector<fs::path> candidates;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      const size_t colon = rest.find(':');
      // For "/usr/bin::bin" the entries are "/usr/bin", "" and "bin", and only the first is kept.
      // The last entry has no colon after it, so the loop ends only once it has been handled.
      const std::string_view entry = rest.substr(0, colon);
      if (entry.starts_with('/')) candidates.push_back(fs::path(entry) / kCliExecutableName);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (auto home = home_dir()) candidates.push_back(*home / ".local" / "bin" / kCliExecutableName);
  return candidates;
}

}  // namespace

std::optional<CliVersion> parse_cli_version(std::string_view text) {
  text = drop_leading_vs(trim(text));
  // With no other character found, the position is npos and the whole text stays; "1.0.112-beta"
  // becomes "1.0.112".
  text = text.substr(0, text.find_first_not_of("0123456789."));
  // Splits off the next piece; a missing minor or patch number reads "0".
  bool more = true;
  auto next_piece = [&]() -> std::string_view {
    if (!more) return "0";
    const size_t dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    // A trailing dot leaves an empty piece, not a missing one: "2.5" reads as 2, 5, 0, but "2."
    // gives "2" and then "", which is refused.
    more = dot != std::string_view::npos;
    if (more) text.remove_prefix(dot + 1);
    return piece;
  };
  // Each call consumes text, so the three must run in this order.
  auto major = parse_piece(next_piece());
  auto minor = parse_piece(next_piece());
  auto patch = parse_piece(next_piece());
  if (!major || !minor || !patch) return std::nullopt;
  return CliVersion{*major, *minor, *patch};
}

std::string cli_version_from_output(std::string_view stdout_bytes) {
  // The words are views into this string, which must outlive them until the last one is copied
  // out.
  const std::string text = lossy_utf8(stdout_bytes);
  const std::vector<std::string_view> words = split_whitespace(text);
  return words.empty() ? std::string() : std::string(drop_leading_vs(words.back()));
}

std::optional<std::string> find_cli_executable() {
  const auto application = running_application_file();
  for (const fs::path& candidate : cli_candidates()) {
    struct stat info {};
    if (!is_executable_file(candidate, info)) continue;
    if (application && application->first == info.st_dev && application->second == info.st_ino) continue;
    return lossy_utf8(candidate.native());
  }
  return std::nullopt;
}

std::string cli_command_path() { return find_cli_executable().value_or(kCliExecutableName); }

CliStatus get_cli_status(std::chrono::milliseconds limit, ProcessClock clock) {
  CliStatus status;
  status.recommended_version = app_version();
  std::optional<std::string> path = find_cli_executable();
  if (!path) return status;
  status.installed = true;
  status.path = *path;
  auto run = run_process(ProcessSpec{*path, {"--version"}, {}, {}}, limit, clock);
  if (!run || run->timed_out || run->exit_code != 0) return status;
  status.version = cli_version_from_output(run->stdout_bytes);
  auto found = parse_cli_version(status.version);
  auto recommended = parse_cli_version(status.recommended_version);
  // A newer tool passes too, and the parts compare as numbers, major first: 1.10.0 satisfies
  // 1.9.3. If either text cannot be parsed, there is no match.
  status.version_matches = found && recommended && *found >= *recommended;
  return status;
}

AppMeta get_app_meta() {
  return AppMeta{app_version(), app_release_time(), false, app_version(),
                 updates_configured(current_updater_settings())};
}

void register_cli_tool_commands(CommandTable& table) {
  // The status query is wrapped in a lambda because its default time limit and clock apply only to
  // a direct call, not through a function pointer.
  table.add({
      quick_command("get_cli_status", [] { return get_cli_status(); }),
      quick_command("get_app_meta", get_app_meta),
  });
}

}  // namespace penlore
