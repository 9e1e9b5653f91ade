#include "process_home.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace penlore::testing {
namespace {

// Made while the program starts, before main and so before any test;
// removed at its normal end (a child a test kills leaves what it wrote in
// the folder, which goes with it).
struct ProcessHome {
  std::filesystem::path path;

  ProcessHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "penlore-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
      std::perror("penlore tests: no home of their own");
      std::abort();
    }
    path = templ;
    ::setenv("HOME", path.c_str(), 1);
    // mkdtemp's folder is the user's alone (0700), as a runtime folder must be.
    ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
      ::unsetenv(name);
    }
    ::setenv("GIT_CONFIG_GLOBAL", (path / ".gitconfig").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  }
  ~ProcessHome() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
};

ProcessHome& home() {
  static ProcessHome instance;
  return instance;
}

// Made at start-up, whether or not a test asks for it.
[[maybe_unused]] const bool made_at_start = (home(), true);

}  // namespace

const std::filesystem::path& process_home() { return home().path; }

}  // namespace penlore::testing
