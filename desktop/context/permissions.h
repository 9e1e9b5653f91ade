// Permission grants: which commands of the shell's own components ("plugin:"
// keys) the pages of each window may call. Built once from constants; read
// without locks afterwards. The application's own commands are never checked
// here: they go to the dispatcher from either window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

enum class ExecutionContext { local, remote };

// One granted (or denied) command for a set of windows.
struct PermissionGrant {
  ExecutionContext context = ExecutionContext::local;
  std::vector<std::string> windows;   // glob patterns on the calling window's label
  std::vector<std::string> webviews;  // glob patterns on the calling web view's label
  std::optional<std::uint64_t> scope;

  bool operator==(const PermissionGrant&) const = default;
};

// A component's own reading of what it may touch; the opener's values are
// objects with one key `url` holding a glob pattern.
struct ScopeRules {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct PermissionAuthority {
  // Command key ("plugin:window|get_all_windows") to its grant records.
  std::map<std::string, std::vector<PermissionGrant>> allowed;
  std::map<std::string, std::vector<PermissionGrant>> denied;
  std::map<std::uint64_t, ScopeRules> command_scopes;
  std::map<std::string, ScopeRules> component_scopes;
  // False: the application's own commands carry no permissions and pass unchecked.
  bool app_manifest = false;
};

PermissionAuthority build_permission_authority();

// Where a command request comes from.
struct CommandOrigin {
  std::string window;   // label of the calling window
  std::string webview;  // label of the calling web view
  bool local = true;    // the page is served by the shell itself
};

// True for keys that name a command of one of the shell's components.
bool is_component_command(std::string_view key);

// The permission check of a component command: the grant records that match
// the origin, or the refusal "Command <key> not allowed by ACL".
Result<std::vector<PermissionGrant>> check_component_command(const PermissionAuthority& authority,
                                                             std::string_view key,
                                                             const CommandOrigin& origin);

// The opener's scope test: true when `url` fits an allow pattern and no deny pattern.
bool opener_allows(const PermissionAuthority& authority, std::string_view url);

}  // namespace penlore
