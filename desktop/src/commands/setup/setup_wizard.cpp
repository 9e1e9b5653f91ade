/*
 * Turns one setup request into a data folder with a Git repository, a configuration, assistant
 * integrations and a first commit. The run goes through its stages in order and keeps two records:
 * progress events sent to the page as it goes, and step results gathered in the returned
 * `InitResult`. Failures that leave nothing to build on end the run, while others are recorded and
 * the run continues. Afterwards the file watcher is restarted if the step results show that the
 * folder layout was made. The sync with the remote is not done here, only requested through a flag
 * in the result.
 */
#include "commands/setup/setup_wizard.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "commands/ai/cli_tool.h"
#include "commands/ai/integration.h"
#include "commands/command_rows.h"
#include "inject/assistant_paths.h"
#include "inject/claude_md.h"
#include "inject/cursor_mcp.h"
#include "inject/cursor_rule.h"
#include "inject/language.h"
#include "inject/mcp_register.h"
#include "inject/save_skill.h"
#include "inject/session_log_skill.h"
#include "inject/settings_hook.h"
#include "lib/file_watcher.h"
#include "lib/json.h"
#include "lib/record_reader.h"
#include "storage/files/config.h"
#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "sync/commit_sync.h"
#include "sync/remote/remote_url.h"
#include "sync/remote/repo_setup.h"
#include "utils/home.h"
#include "utils/ssh_key_file.h"
#include "utils/ssh_keys.h"
#include "utils/text_file.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// One row of the table below: `step` and `status` together are the key, and the other two are the
// texts to choose from.
struct ProgressText {
  std::string_view step;
  std::string_view status;
  std::string_view english;
  std::string_view chinese;
};

// These step names belong to the progress events and can differ from those in `StepResult`: a
// failure of "structure" here is recorded there as "directories", and one of "prepare" as
// "remote".
constexpr ProgressText kProgressTexts[] = {
    {"prepare", "running", "Preparing setup inputs...", "正在准备初始化参数..."},
    {"prepare", "error", "The remote URL cannot be used.", "远程仓库地址无法使用。"},
    {"directories", "running", "Creating local metadata directory...", "正在创建本地元数据目录..."},
    {"directories", "ok", "Local metadata directory is ready.", "本地元数据目录已就绪。"},
    {"directories", "error", "Failed to create local metadata directory.",
     "本地元数据目录创建失败。"},
    {"git_init", "running", "Initializing the local Git repository...",
     "正在初始化本地 Git 仓库..."},
    {"git_init", "ok", "Git repository initialized.", "Git 仓库初始化完成。"},
    {"git_init", "error", "Git repository initialization failed.", "Git 仓库初始化失败。"},
    {"config", "running", "Saving Penlore configuration...", "正在保存 Penlore 配置..."},
    {"config", "ok", "Configuration saved.", "配置已保存。"},
    {"config", "error", "Configuration save failed.", "配置保存失败。"},
    {"structure", "running", "Creating Penlore folders and ignore rules...",
     "正在创建 Penlore 目录结构和忽略规则..."},
    {"structure", "ok", "Penlore folders are ready.", "Penlore 目录结构已就绪。"},
    {"structure", "error", "Failed to create Penlore folders.", "Penlore 目录结构创建失败。"},
    {"commit", "running", "Creating the initial Git commit...", "正在创建初始化 Git 提交..."},
    {"commit", "ok", "Initial commit created.", "初始化提交已创建。"},
    {"commit", "error", "Initial commit failed.", "初始化提交失败。"},
    {"tracking", "running", "Configuring remote branch tracking...", "正在配置远程分支跟踪..."},
    {"tracking", "ok", "Remote branch tracking configured.", "远程分支跟踪已配置。"},
    {"finish", "ok", "Setup finished.", "初始化流程已完成。"},
};

// Sends the progress events of one run. Only the exact language "zh" gives
// Chinese progress texts; the integration files choose more loosely.
class SetupReporter {
 public:
  SetupReporter(AppHandle app, const std::string& lang)
      : app_(std::move(app)), chinese_(lang == "zh") {}

  // A pair without a row in the table sends nothing at all, so a new step or status needs its row
  // before the page can see it.
  void send(std::string_view step, std::string_view status) const {
    for (const ProgressText& text : kProgressTexts) {
      if (text.step != step || text.status != status) continue;
      SetupProgress progress{std::string(step), std::string(status),
                             std::string(chinese_ ? text.chinese : text.english)};
      emit_event(app_, kSetupInitProgressEvent, progress);
      return;
    }
  }

 private:
  AppHandle app_;
  bool chinese_;
};

// One action of an assistant's integration and the words its error is told
// in ("{}" the error; empty: the error alone); the first failing action ends
// the list.
struct IntegrationAction {
  std::function<Status()> run;
  std::string_view failure;
};

// The actions run before this returns, so the lambdas may capture the caller's arguments by
// reference. What earlier actions wrote stays in place when a later one fails.
Status run_actions(std::initializer_list<IntegrationAction> actions) {
  for (const IntegrationAction& action : actions) {
    if (auto done = action.run(); !done) {
      if (action.failure.empty()) return done;
      // The template is only known at run time, hence `fmt::runtime`. It must hold no placeholder
      // beyond the single "{}", or formatting throws.
      return make_error(fmt::format(fmt::runtime(action.failure), done.error()));
    }
  }
  return ok_status();
}

Status setup_claude(const AssistantPaths& paths, const std::string& dir_text, bool chinese) {
  return run_actions({
      {[&] { return install_claude_md_block(paths.claude_md, dir_text, chinese); },
       window_text("CLAUDE.md injection failed: {}")},
      {[&] { return install_claude_post_tool_hook(paths.claude_settings, dir_text); },
       window_text("Settings hook failed: {}")},
      {[&] { return register_claude_mcp(paths.claude_json, cli_command_path()); },
       window_text("MCP registration failed: {}")},
      {[&] { return install_save_skill(paths.claude_skills); }, ""},
      {[&] {
         return write_session_log_skill(paths.claude_skills / kSessionLogSkillFolder, dir_text,
                                        chinese);
       },
       window_text("Session-log skill failed: {}")},
  });
}

Status setup_cursor(const AssistantPaths& paths, const std::string& dir_text, bool chinese) {
  return run_actions({
      {[&] { return write_cursor_rule(paths.cursor_rule, dir_text, chinese); },
       window_text("Cursor rules failed: {}")},
      {[&] { return install_save_skill(paths.cursor_skills); }, ""},
      {[&] {
         return write_session_log_skill(paths.cursor_skills / kSessionLogSkillFolder, dir_text,
                                        chinese);
       },
       window_text("Session-log skill failed: {}")},
      {[&] { return register_cursor_mcp(paths.cursor_mcp, cli_command_path()); },
       window_text("Cursor MCP failed: {}")},
  });
}

// The integration of one assistant, recorded under `name`. The home folder
// is looked up first, so that nothing is written relative to the working
// directory.
template <typename Setup>
void record_integration(InitResult& result, const char* name, const char* enabled,
                        const char* failed, const fs::path& root, const std::string& lang,
                        Setup&& setup) {
  // The lambda is called at once, so that a missing home folder and a failed setup both end up in
  // `done` and are recorded the same way.
  Status done = [&]() -> Status {
    auto home = required_home_dir();
    if (!home) return home.err();
    return setup(assistant_paths(*home), data_dir_text(root), is_chinese_lang(lang));
  }();
  if (done) {
    push_step_ok(result, name, enabled);
  } else {
    // The texts nest: an error "disk full" from the Cursor MCP action reads "Cursor setup failed:
    // Cursor MCP failed: disk full". The step marks the whole result as failed, but the run goes
    // on to the next assistant.
    push_step_error(result, name, fmt::format(fmt::runtime(failed), done.error()));
  }
}

// The chosen key of an SSH remote: an absolute path to a regular file
// without a passphrase, whose public half can be read. Sets the key texts.
Status check_ssh_key(InitResult& result, const InitRequest& request) {
  // Must come first, as the next line dereferences the optional.
  if (!request.ssh_key_path) return make_error(window_text("SSH key selection required"));
  const fs::path key(*request.ssh_key_path);
  if (!key.is_absolute())
    return make_error(window_text("SSH key error: the key path is not absolute"));
  constexpr auto kKeyError = window_text("SSH key error: {}");
  struct stat info {};
  // `stat` follows symbolic links, so a link to a regular key file is accepted and a dangling one
  // fails here.
  if (::stat(key.c_str(), &info) != 0)
    return make_error(fmt::format(kKeyError, os_error_text(errno)));
  // Keeps a directory, or a FIFO whose opening could block, from reaching the calls below that
  // examine the key.
  if (!S_ISREG(info.st_mode))
    return make_error(window_text("SSH key error: the key is not a regular file"));
  // Two questions in one value: an empty result means the key could not be examined, and only a
  // present one says whether it has a passphrase.
  auto encrypted = key_needs_passphrase(key);
  if (!encrypted) return make_error(fmt::format(kKeyError, encrypted.error()));
  if (*encrypted) {
    return make_error(window_text(
        "SSH private key requires a passphrase; generate a dedicated Penlore key for background "
        "sync"));
  }
  auto public_key = read_public_key(key);
  if (!public_key) return make_error(fmt::format(kKeyError, public_key.error()));
  // Set only once every check has passed, so a refused key leaves both texts untouched.
  result.ssh_public_key = std::move(*public_key);
  result.deploy_keys_url = key_settings_url(request.git_url);
  return ok_status();
}

bool has_editor(const InitRequest& request, std::string_view editor) {
  // Names are compared exactly, so "Claude" does not select "claude". A name listed twice still
  // runs its integration once, and an unknown one is ignored.
  return std::find(request.editors.begin(), request.editors.end(), editor) != request.editors.end();
}

}  // namespace

PENLORE_JSON_RECORD(SetupProgress, step, status, message)
PENLORE_JSON_RECORD(StepResult, name, ok, message)
PENLORE_JSON_RECORD(InitResult, success, steps, ssh_public_key, deploy_keys_url, needs_remote_sync)

Result<InitRequest> ValueReader<InitRequest>::read(const Json& value) {
  // A request without `ssh_key_path` is still read; `check_ssh_key` refuses it later, and only for
  // an SSH remote.
  InitRequest r;
  return read_record(
      value, "InitRequest",
      {field("lang", Presence::required, r.lang), field("git_url", Presence::required, r.git_url),
       field("ssh_key_path", Presence::optional, r.ssh_key_path),
       field("access_token", Presence::optional_tail, r.access_token),
       field("editors", Presence::required, r.editors)},
      std::move(r));
}

void push_step_ok(InitResult& result, std::string name, std::string message) {
  // Leaves `success` alone, so a later good step cannot hide an earlier failure.
  result.steps.push_back(StepResult{std::move(name), true, std::move(message)});
}

void push_step_error(InitResult& result, std::string name, std::string message) {
  // Nothing in the run sets this back to true. Ending the run is left to the caller, which returns
  // itself where it must.
  result.success = false;
  result.steps.push_back(StepResult{std::move(name), false, std::move(message)});
}

void create_wizard_folders(const fs::path& root) {
  // Each folder is tried even if the one before it failed, and no failure reaches the step
  // results.
  for (const char* folder : kWizardFolders) (void)create_dirs(root / folder);
}

namespace {

// "Failed: Not a directory" says nothing of where: the folder failure of the
// setup names the first path on the way to the data directory's folders
// that is in the way (a file where a folder must be), else the data
// directory itself.
std::string folder_failure(const fs::path& root, const std::string& error) {
  constexpr auto kFolderFailure = window_text("Failed: {}: {}");
  // The metadata folder first: the setup makes it before the others.
  std::vector<std::string_view> folders{kMetadataFolder};
  folders.insert(folders.end(), kSetupFolders.begin(), kSetupFolders.end());
  for (std::string_view folder : folders) {
    fs::path walked;
    // Walks from the top down, so the outermost obstacle is named. With root "/home/u/notes", it
    // tests "/", "/home", "/home/u" and "/home/u/notes" before the folder inside; if "notes" is a
    // file, that path is the one told.
    for (const fs::path& part : root / folder) {
      walked /= part;
      std::error_code ec;
      const fs::file_status status = fs::status(walked, ec);
      // A missing path does not match, since it could still be created. Links are followed, so a
      // link to a folder counts as a folder.
      if (!ec && fs::exists(status) && !fs::is_directory(status)) {
        return fmt::format(kFolderFailure, error, walked.string());
      }
    }
  }
  // Reached when no file is in the way, for example when permission is denied.
  return fmt::format(kFolderFailure, error, root.string());
}

}  // namespace

// Five failures end the run early: an unusable remote URL, the metadata folder, the repository,
// the SSH key and the folder layout. A failed configuration save, integration or commit only marks
// the result as failed. What was already made is not removed on an early return.
InitResult run_setup(const fs::path& root, const AppHandle& app, const InitRequest& request) {
  InitResult result;
  const SetupReporter report(app, request.lang);
  report.send("prepare", "running");
  // Not trimmed: a URL of blanks counts as a remote.
  const bool has_remote = !request.git_url.empty();
  // The rule `set_remote` holds a remote to: nothing is made for a URL that
  // git would run a helper program for, or that no sync could use.
  if (auto form = check_remote_url(request.git_url); !form) {
    push_step_error(result, "remote", form.error());
    report.send("prepare", "error");
    return result;
  }

  report.send("directories", "running");
  if (auto made = create_metadata_dir(root); !made) {
    push_step_error(result, "directories", folder_failure(root, made.error()));
    report.send("directories", "error");
    return result;
  }
  // Progress only. The "directories" step result waits for the full layout below, because
  // `init_penlore` takes a good one as the sign that the layout exists.
  report.send("directories", "ok");

  report.send("git_init", "running");
  if (auto repo = init_repository(root, request.git_url); !repo) {
    push_step_error(result, "git_init",
                    fmt::format(window_text("Git init failed: {}"), repo.error()));
    report.send("git_init", "error");
    return result;
  }
  push_step_ok(result, "git_init", window_text("Git repository initialized"));
  report.send("git_init", "ok");

  if (has_remote) {
    if (!is_ssh_url(request.git_url)) {
      // A remote that is not SSH needs no key from the request, so it gets the settings page's
      // address but no "ssh_key" step.
      result.deploy_keys_url = key_settings_url(request.git_url);
    } else if (auto key = check_ssh_key(result, request); !key) {
      push_step_error(result, "ssh_key", key.error());
      // The repository made above stays, but no configuration has been written yet.
      return result;
    } else {
      push_step_ok(result, "ssh_key", window_text("SSH key selected"));
    }
  }

  report.send("config", "running");
  // Starts from the defaults rather than from a stored file; only the values set below are chosen
  // by this run.
  Config config;
  config.lang = request.lang;
  config.git.remote = request.git_url;
  // Must match the branch given to `set_upstream_tracking` below. The later remote sync may
  // replace it with the remote's default branch.
  config.git.branch = "main";
  config.git.ssh_key_path = request.ssh_key_path;
  if (auto saved = save_config(config, config_path(root)); !saved) {
    // The run can go on without this file: the remote sync falls back to "main" when no
    // configuration can be read.
    push_step_error(result, "config",
                    fmt::format(window_text("Config save failed: {}"), saved.error()));
    report.send("config", "error");
  } else {
    push_step_ok(result, "config", window_text("Configuration saved"));
    report.send("config", "ok");
  }

  // Only reports: the URL was checked at the start and handed to `init_repository`, so this step
  // appears even when the configuration was not saved.
  if (has_remote) push_step_ok(result, "remote", window_text("Remote configured"));

  report.send("structure", "running");
  if (auto layout = create_layout(root); !layout) {
    push_step_error(result, "directories", folder_failure(root, layout.error()));
    report.send("structure", "error");
    return result;
  }
  push_step_ok(result, "directories", window_text("Directory structure created"));
  report.send("structure", "ok");
  create_wizard_folders(root);

  if (has_editor(request, "claude")) {
    record_integration(result, "claude", window_text("Claude Code integration enabled"),
                       window_text("Claude setup failed: {}"), root, request.lang, setup_claude);
  }
  if (has_editor(request, "cursor")) {
    record_integration(result, "cursor", window_text("Cursor integration enabled"),
                       window_text("Cursor setup failed: {}"), root, request.lang, setup_cursor);
  }
  // Adds the step result and nothing else; no file is written for this assistant here.
  if (has_editor(request, "codex"))
    push_step_ok(result, "codex", window_text("Codex capture enabled"));

  report.send("commit", "running");
  // Runs after the configuration and folders are written, so that what the ignore rules let
  // through can be part of the first commit.
  if (auto committed = commit_all(root, kInitCommitMessage); !committed) {
    push_step_error(result, "commit",
                    fmt::format(window_text("Commit failed: {}"), committed.error()));
    report.send("commit", "error");
  } else {
    push_step_ok(result, "commit", window_text("Initial commit created"));
    report.send("commit", "ok");
  }

  if (has_remote) {
    report.send("tracking", "running");
    set_upstream_tracking(root, "main");
    push_step_ok(result, "tracking", window_text("Branch tracking configured"));
    // Set only when a run with a remote gets this far, so one that ended early, for example on a
    // refused key, never asks for a sync. A failed commit does not hold it back.
    result.needs_remote_sync = true;
    report.send("tracking", "ok");
  }

  // Means that the run reached its end, not that every step succeeded; `result.success` tells
  // that.
  report.send("finish", "ok");
  return result;
}

InitResult init_penlore(const fs::path& root, const AppHandle& app, const InitRequest& request) {
  InitResult result = run_setup(root, app, request);
  const bool layout_created =
      std::any_of(result.steps.begin(), result.steps.end(),
                  [](const StepResult& step) { return step.name == "directories" && step.ok; });
  // Depends on the layout, not on `success`: after a failed commit the watcher is restarted, after
  // a refused SSH key it is not.
  if (layout_created) restart_file_watcher(app);
  return result;
}

void register_setup_wizard_commands(CommandTable& table) {
  table.add(long_command("init_penlore", init_penlore, injected_data_path(), injected_app(),
                         arg<InitRequest>("request")));
}

}  // namespace penlore
