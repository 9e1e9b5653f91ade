/*
 * Registers the shell's own commands and the JSON forms of their records. The runtime facts are
 * constants, and the two mobile Git commands answer fixed errors, so the front end gets a clear
 * message instead of an unknown command.
 */
#include "commands/app/shell_commands.h"

#include "commands/command_rows.h"
#include "lib/file_watcher.h"
#include "lib/pending_external_open.h"
#include "lib/record_reader.h"

namespace penlore {

PENLORE_JSON_RECORD(RuntimeInfo, family, os)
PENLORE_JSON_RECORD(MobileGitSpikeStep, name, ok, message)
PENLORE_JSON_RECORD(MobileGitSpikeResult, success, repo_path, note_path, commit_id, ahead, behind,
                    steps)

Result<MobileGitSpikeRequest> ValueReader<MobileGitSpikeRequest>::read(const Json& value) {
  // Starts with the struct's own initialisers, such as "main" for `branch`; these are the values
  // behind the fields marked defaulted.
  MobileGitSpikeRequest r;
  return read_record(value, "MobileGitSpikeRequest",
                     {field("remote_url", Presence::required, r.remote_url),
                      field("branch", Presence::defaulted, r.branch),
                      field("username", Presence::defaulted, r.username),
                      field("token", Presence::required, r.token),
                      field("note_content", Presence::defaulted, r.note_content),
                      field("reset", Presence::defaulted, r.reset)},
                     std::move(r));
}

namespace {

inline constexpr const char* kMobileSpikeUnavailable =
    "Mobile Git spike is only available on Android builds";
inline constexpr const char* kMobileDiagnosticUnavailable =
    "Mobile Git diagnostic is only available on Android builds";

// The front end branches on `os`; this build runs on Linux only.
RuntimeInfo runtime_info() { return RuntimeInfo{"desktop", "linux"}; }

// The same word as `family` in runtime_info; change both together.
std::string runtime_platform() { return "desktop"; }

// Neither parameter is used; they match the arguments its row declares.
Result<MobileGitSpikeResult> mobile_git_spike_sync(const AppHandle&, const MobileGitSpikeRequest&) {
  return make_error(kMobileSpikeUnavailable);
}

// The vector type only gives the command its answer type; no step is ever produced.
Result<std::vector<MobileGitSpikeStep>> mobile_git_diagnostic_unavailable() {
  return make_error(kMobileDiagnosticUnavailable);
}

}  // namespace

// Command names can differ from the functions behind them: "app_ready" runs
// take_pending_external_opens on the injected pending state. Renaming a function is a local
// change, while a command's name is what callers use.
void register_shell_commands(CommandTable& table) {
  table.add({
      quick_command("app_ready", take_pending_external_opens, injected_pending()),
      quick_command("get_runtime_info", runtime_info),
      quick_command("get_runtime_platform", runtime_platform),
      quick_command("restart_file_watcher", restart_file_watcher, injected_app()),
      quick_command("mobile_git_spike_sync", mobile_git_spike_sync, injected_app(),
                    arg<MobileGitSpikeRequest>("request")),
      quick_command("mobile_git_diagnose_saved_remote", mobile_git_diagnostic_unavailable),
  });
}

}  // namespace penlore
