// The rows the shell answers itself: start-up hand-shake, runtime facts and
// the placeholders of the mobile build.
#include "commands/command_rows.h"
#include "lib/file_watcher.h"
#include "lib/pending_external_open.h"
#include "lib/result_records.h"

namespace penlore {
namespace {

inline constexpr const char* kMobileSpikeUnavailable =
    "Mobile Git spike is only available on Android builds";
inline constexpr const char* kMobileDiagnosticUnavailable =
    "Mobile Git diagnostic is only available on Android builds";

// The front end branches on `os`; this build runs on Linux only.
RuntimeInfo runtime_info() { return RuntimeInfo{"desktop", "linux"}; }

std::string runtime_platform() { return "desktop"; }

Result<MobileGitSpikeResult> mobile_git_spike_sync(const AppHandle&, const MobileGitSpikeRequest&) {
  return make_error(kMobileSpikeUnavailable);
}

Result<std::vector<MobileGitSpikeStep>> mobile_git_diagnostic_unavailable() {
  return make_error(kMobileDiagnosticUnavailable);
}

}  // namespace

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
