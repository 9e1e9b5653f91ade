/*
 * Derives the integration paths purely by joining names onto the given home folder, so an empty or
 * relative `home` simply gives relative paths.
 */
#include "inject/assistant_paths.h"

namespace penlore {

AssistantPaths assistant_paths(const std::filesystem::path& home) {
  const std::filesystem::path claude = home / ".claude";
  const std::filesystem::path cursor = home / ".cursor";
  return AssistantPaths{
      claude / "CLAUDE.md", claude / "settings.json",         home / ".claude.json",
      claude / "skills",    cursor / "rules" / "penlore.mdc", cursor / "skills",
      cursor / "mcp.json"};
}

}  // namespace penlore
