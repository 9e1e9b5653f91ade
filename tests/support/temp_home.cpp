/*
 * Swaps the process-wide HOME for a new temporary folder while a TempHome lives, and offers file
 * and shell helpers. Because the environment is inherited, commands started through run_shell see
 * the temporary home too. Overlapping TempHome objects must end in reverse order, or HOME is
 * restored wrongly.
 */
#include "temp_home.h"

#include "home_cleanup_hook.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace penlore::testing {

std::filesystem::path make_temp_dir(const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so the template must be a writable string.
  std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

TempHome::TempHome() {
  path_ = make_temp_dir("penlore-test");
  // had_home_ keeps an unset HOME distinct from an empty one.
  if (const char* home = std::getenv("HOME")) {
    had_home_ = true;
    saved_home_ = home;
  }
  setenv("HOME", path_.c_str(), 1);
  // Keep git away from the user's own configuration.
  setenv("GIT_CONFIG_GLOBAL", (path_ / ".gitconfig").c_str(), 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  unsetenv("XDG_STATE_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

namespace {
void (*g_before_home_removed)() = nullptr;
}  // namespace

void set_before_home_removed(void (*hook)()) { g_before_home_removed = hook; }

TempHome::~TempHome() {
  // Runs while HOME and the folder still exist.
  if (g_before_home_removed) g_before_home_removed();
  if (had_home_) {
    setenv("HOME", saved_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::error_code ec;
  // Without owner access to the top folder, remove_all could not empty it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

int run_shell(const std::string& command) {
  int status = std::system(command.c_str());
  // Exit code 3 gives 3; a shell killed by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace penlore::testing
