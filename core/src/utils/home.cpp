/*
 * Looks for the home folder in the environment first and the password database second; the other
 * two functions build on that lookup, one to shorten paths, one to give its own error.
 */
#include "utils/home.h"
#include "utils/window_text.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace penlore {

Result<std::filesystem::path> home_dir() {
  if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
    return std::filesystem::path(env);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, and then leaves `found` null.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return make_error(window_text("Cannot find home directory"));
}

std::string home_relative_text(const std::filesystem::path& path) {
  const auto home = home_dir();
  if (!home) return path.string();
  const std::filesystem::path relative =
      path.lexically_normal().lexically_relative(home->lexically_normal());
  // With home /home/u, /home/user/x gives "../user/x" and stays whole, where a bare prefix test
  // would match.
  if (relative.empty() || relative == "." || *relative.begin() == "..") return path.string();
  return "~/" + relative.string();
}

Result<std::filesystem::path> required_home_dir() {
  auto home = home_dir();
  if (!home) return make_error(window_text("HOME not set"));
  return home;
}

}  // namespace penlore
