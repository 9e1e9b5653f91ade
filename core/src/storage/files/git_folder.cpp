#include "storage/files/git_folder.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The path a small file of git's names on its first line ("gitdir: <path>"
// with `prefix`), relative paths taken from `base`; nothing when it does
// not hold one.
std::optional<fs::path> named_in(const fs::path& file, std::string_view prefix,
                                 const fs::path& base) {
  auto text = read_file_bytes(file);
  if (!text || !text->starts_with(prefix)) return std::nullopt;
  std::string named = text->substr(prefix.size());
  if (const size_t end = named.find_first_of("\r\n"); end != std::string::npos) named.resize(end);
  if (named.empty()) return std::nullopt;
  const fs::path path(named);
  fs::path normal = (path.is_absolute() ? path : base / path).lexically_normal();
  // "a/b/.." comes out as "a/": the folder is named without its '/'.
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

fs::path git_dir_of(const fs::path& worktree) {
  const fs::path dot_git = worktree / ".git";
  struct stat info;
  if (::lstat(dot_git.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return dot_git;
  return named_in(dot_git, "gitdir: ", worktree).value_or(dot_git);
}

fs::path git_common_dir_of(const fs::path& worktree) {
  const fs::path git_dir = git_dir_of(worktree);
  // "commondir" holds a bare path, relative to the worktree's git folder.
  return named_in(git_dir / "commondir", "", git_dir).value_or(git_dir);
}

}  // namespace penlore
