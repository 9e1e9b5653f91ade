// The repository's connection and language as the settings page changes
// them: the branch that sync pulls and pushes, the remote "origin" with its
// optional access token, and the language of `config.toml`.
//
// Each body reads `config.toml` whole, changes it and writes it whole,
// without a lock, on the calling thread (the window's: quick commands). Git
// runs only after the configuration was saved; its outcome never changes the
// answer. The access token is stored and never returned, logged or handed to
// git.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/events.h"
#include "utils/result.h"
#include "utils/window_text.h"

namespace penlore {

inline constexpr const char* kDefaultBranch = "main";
inline constexpr const char* kUnsupportedLanguage = window_text("Unsupported language");

// The stored branch; "main" when there is no `config.toml`.
Result<std::string> get_branch(const std::filesystem::path& root);

// Stores `name` as the branch and moves the local branch and its upstream
// to it. A name git would refuse (or read as an option) is refused before
// anything is written. Answers "{old} → {name}".
Result<std::string> set_branch(const std::filesystem::path& root, const std::string& name);

// A URL that is not one of git's own forms (sync/remote/remote_url.h) is refused
// before anything is written.
// Stores the trimmed `url` as the remote (empty: no remote) and a non-blank
// trimmed `access_token`; an empty URL without a token clears the stored
// token. Then points, or removes, "origin" and sets the upstream. "ok".
Result<std::string> set_remote(const std::filesystem::path& root, const std::string& url,
                               const std::optional<std::string>& access_token);

// "en" or "zh", stored through `set_config_language`; anything else is
// "Unsupported language".
Result<std::string> set_language(const std::filesystem::path& root, const std::string& lang);

// The command `set_language`: `set_language`, then `language-changed`
// {"lang"} to every window and to the tray, also while no `config.toml`
// exists (the setup wizard chooses the language before it writes one).
Result<std::string> set_language_and_tell(const AppHandle& app, const std::filesystem::path& root,
                                          const std::string& lang);

// Stores `lang` unchanged (any text) when `config.toml` exists and holds
// another value; does nothing without the file.
Status set_config_language(const std::filesystem::path& root, const std::string& lang);

}  // namespace penlore
