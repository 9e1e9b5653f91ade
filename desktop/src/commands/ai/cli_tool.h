// The separate command-line tool `penlore`: where it is installed, the
// command that the assistants' tool-server registrations start, whether its
// version is recent enough, and the application's own version facts.
//
// Nothing is kept between calls: every call reads PATH and HOME afresh and
// tests the file system. `get_cli_status` starts the tool once and waits for
// it, at most `kCliVersionTimeLimit`; it runs on the calling thread.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_fwd.h"
#include "utils/process.h"

namespace penlore {

inline constexpr const char* kCliExecutableName = "penlore";
inline constexpr std::chrono::milliseconds kCliVersionTimeLimit{5000};

struct AppMeta {
  std::string version;
  std::string release_time;
  bool requires_cli = false;
  std::string recommended_cli_version;
  // The build (or, under the automation switch, the test) names an update
  // endpoint and key; the settings page hides its update area otherwise.
  bool updates_configured = false;
};
void to_json(Json& j, const AppMeta& r);

struct CliStatus {
  bool installed = false;
  std::string path;
  std::string version;
  std::string recommended_version;
  bool version_matches = false;
};
void to_json(Json& j, const CliStatus& r);

struct CliVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const CliVersion&) const = default;
};

// Reads "1", "2.5", "v1.0.112-beta" and the like: white space trimmed, 'v's
// at the start dropped, the leading run of digits and dots split at the dots
// (missing minor and patch are 0, further pieces ignored). A used piece that
// is empty or does not fit 64 bits gives nothing.
std::optional<CliVersion> parse_cli_version(std::string_view text);

// The version a tool reports for "--version": the last white-space-separated
// word of its standard output without the 'v's at its start; "" when the
// output holds no word.
std::string cli_version_from_output(std::string_view stdout_bytes);

// The first executable regular file named `penlore` in an absolute PATH
// entry, else ~/.local/bin/penlore. Relative and empty PATH entries are
// skipped: they would name a program in whatever folder the application was
// started from. A file that is the running application itself (same device
// and inode as its saved executable path) is skipped too.
std::optional<std::string> find_cli_executable();

// The command of the tool-server registrations: the found path, else the
// bare name, for the assistant to look up on its own PATH.
std::string cli_command_path();

// Whether the tool is installed and recent enough. A tool that cannot be
// started, fails, or does not end within `limit` (on `clock`) reports no
// version.
CliStatus get_cli_status(std::chrono::milliseconds limit = kCliVersionTimeLimit,
                         ProcessClock clock = &std::chrono::steady_clock::now);

AppMeta get_app_meta();

}  // namespace penlore
