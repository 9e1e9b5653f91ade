/*
 * Joins fixed folder names onto the given home without touching the disk, so a returned path may
 * not exist and callers check that themselves.
 */
#include "commands/plans/plan_sources.h"

namespace penlore {

std::optional<std::filesystem::path> plan_source_dir(const std::filesystem::path& home,
                                                     std::string_view source) {
  if (source == "claude") return home / ".claude" / "plans";
  if (source == "cursor") return home / ".cursor" / "plans";
  return std::nullopt;
}

std::array<std::filesystem::path, 2> plan_source_dirs(const std::filesystem::path& home) {
  return {home / ".claude" / "plans", home / ".cursor" / "plans"};
}

}  // namespace penlore
