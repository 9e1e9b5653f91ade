/*
 * Keeps the branch, remote and language settings in the config file under the data directory, and
 * the git repository in line with them. The branch and remote setters check the new value, load
 * the config, change it and save it, and touch git only after the save, so a refused value or a
 * failed save leaves the repository as it was. The language has no git side: its change is
 * announced to the front end as an event instead.
 */
#include "commands/sync/repo_settings.h"

#include <vector>

#include "commands/command_rows.h"
#include "storage/files/config.h"
#include "sync/git/git_runner.h"
#include "sync/remote/remote_url.h"
#include "sync/remote/repo_queries.h"
#include "sync/remote/repo_setup.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool config_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

// "origin" is the only remote: removed for an empty URL, else pointed at
// the URL. "--" keeps a URL that begins with '-' from reading as an option.
void point_origin(const fs::path& root, const std::string& url) {
  if (url.empty()) {
    run_git_ignore(root, {"remote", "remove", "--", "origin"});
    return;
  }
  auto existing = run_git(root, {"remote", "get-url", "--", "origin"});
  // A git that could not be run and a non-zero exit both count as "no origin", which picks "add"
  // over "set-url".
  const bool has_origin = existing && existing->exit_code == 0;
  run_git_ignore(root, {"remote", has_origin ? "set-url" : "add", "--", "origin", url});
}

}  // namespace

Result<std::string> get_branch(const fs::path& root) {
  const fs::path file = config_path(root);
  // Without a config file the default branch is the answer, while a file that fails to load is an
  // error.
  if (!config_exists(file)) return std::string(kDefaultBranch);
  auto config = load_config(file);
  if (!config) return config.err();
  return config->git.branch;
}

Result<std::string> set_branch(const fs::path& root, const std::string& name) {
  if (auto valid = check_branch_name(name); !valid) return valid.err();
  const fs::path file = config_path(root);
  auto config = load_config(file);
  if (!config) return config.err();
  // Copied before the next line overwrites it, for the answer: going from "main" to "dev" returns
  // "main → dev".
  std::string old_branch = config->git.branch;
  config->git.branch = name;
  if (auto saved = save_config(*config, file); !saved) return saved.err();
  set_upstream_tracking(root, name);
  return old_branch + " \u2192 " + name;
}

Result<std::string> set_remote(const fs::path& root, const std::string& url,
                               const std::optional<std::string>& access_token) {
  const std::string remote(trim(url));
  if (auto form = check_remote_url(remote); !form) return form.err();
  const fs::path file = config_path(root);
  auto config = load_config(file);
  if (!config) return config.err();
  // A token of blanks only trims to empty and counts as none given. A new URL without a token
  // keeps the stored one; an empty URL without a token clears it.
  const std::string token = access_token ? std::string(trim(*access_token)) : std::string();
  if (!token.empty()) {
    config->git.access_token = token;
  } else if (remote.empty()) {
    config->git.access_token.reset();
  }
  config->git.remote = remote;
  if (auto saved = save_config(*config, file); !saved) return saved.err();
  point_origin(root, remote);
  // With the remote just removed there is nothing to track.
  if (!remote.empty()) set_upstream_tracking(root, config->git.branch);
  return std::string("ok");
}

Result<std::string> set_language(const fs::path& root, const std::string& lang) {
  if (lang != "en" && lang != "zh") return make_error(kUnsupportedLanguage);
  if (auto stored = set_config_language(root, lang); !stored) return stored.err();
  return lang;
}

Result<std::string> set_language_and_tell(const AppHandle& app, const fs::path& root,
                                          const std::string& lang) {
  auto chosen = set_language(root, lang);
  // Sent only after the language was accepted and stored without error, so listeners never switch
  // to a refused one.
  if (chosen) emit_event(app, kLanguageChangedEvent, Json{{"lang", *chosen}});
  return chosen;
}

Status set_config_language(const fs::path& root, const std::string& lang) {
  const fs::path file = config_path(root);
  // No config file is a success with nothing stored, so `set_language` still answers the language
  // and the event still goes out.
  if (!config_exists(file)) return ok_status();
  auto config = load_config(file);
  if (!config) return config.err();
  // An unchanged language skips the save and leaves the file untouched.
  if (config->lang == lang) return ok_status();
  config->lang = lang;
  return save_config(*config, file);
}

void register_repo_settings_commands(CommandTable& table) {
  table.add({
      quick_command("get_branch", get_branch, injected_data_path()),
      quick_command("set_branch", set_branch, injected_data_path(), arg<std::string>("name")),
      quick_command("set_remote", set_remote, injected_data_path(), arg<std::string>("url"),
                    opt<std::string>("accessToken")),
      quick_command("set_language", set_language_and_tell, injected_app(), injected_data_path(),
                    arg<std::string>("lang")),
  });
}

}  // namespace penlore
