// The setup wizard's body: turns the data directory into a working
// repository in one call (metadata folder, repository with "origin", the
// chosen SSH key, config.toml, the folder layout, the assistant integrations,
// the first commit and the branch tracking), sending a `setup-init-progress`
// event for each evented step.
//
// It never answers with an error and never reaches the network: every
// failure is a step of its `InitResult`, and joining the remote is
// `sync_remote_init`'s work. Runs on a worker-pool thread; the events are
// emitted from it. Nothing guards against a second run at the same time.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/argument_decoding.h"
#include "lib/events.h"
#include "sync/remote/remote_history.h"
#include "utils/json_fwd.h"

namespace penlore {

// The folders the wizard adds after the layout, in this order.
inline constexpr std::array<const char*, 4> kWizardFolders = {"clips", "plans", "imports",
                                                              "claude-config"};
inline constexpr const char* kInitCommitMessage = kSetupCommitMessage;

// The request, read by the record's own field names (or as an array of the
// five values in this order).
struct InitRequest {
  std::string lang;
  std::string git_url;
  std::optional<std::string> ssh_key_path;
  std::optional<std::string> access_token;  // accepted, never used
  std::vector<std::string> editors;
};
template <>
struct ValueReader<InitRequest> {
  static Result<InitRequest> read(const Json& value);
};

struct StepResult {
  std::string name;
  bool ok = false;
  std::string message;  // always English
};
void to_json(Json& j, const StepResult& r);

struct InitResult {
  // False once any step recorded a failure.
  bool success = true;
  std::vector<StepResult> steps;
  std::optional<std::string> ssh_public_key;
  std::optional<std::string> deploy_keys_url;
  bool needs_remote_sync = false;
};
void to_json(Json& j, const InitResult& r);

// The payload of `setup-init-progress`.
struct SetupProgress {
  std::string step;
  std::string status;  // "running", "ok" or "error"
  std::string message;
};
void to_json(Json& j, const SetupProgress& p);

void push_step_ok(InitResult& result, std::string name, std::string message);
// Also marks the whole result failed.
void push_step_error(InitResult& result, std::string name, std::string message);

// Creates the wizard folders in `root`; failures are ignored.
void create_wizard_folders(const std::filesystem::path& root);

// The setup of `root` (the data directory), reporting through `app`.
InitResult run_setup(const std::filesystem::path& root, const AppHandle& app,
                     const InitRequest& request);

// The command body: `run_setup`; once the layout is in place the file
// watcher is started (nothing happens when one runs).
InitResult init_penlore(const std::filesystem::path& root, const AppHandle& app,
                        const InitRequest& request);

}  // namespace penlore
