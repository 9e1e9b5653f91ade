// Test support: a fresh temporary HOME for one test, removed afterwards.
// The user's own home is never touched by a test.
#pragma once

#include <filesystem>
#include <string>

namespace penlore::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // ~/.penlore under this home.
  std::filesystem::path data_dir() const { return path_ / ".penlore"; }

 private:
  std::filesystem::path path_;
  std::string saved_home_;
  bool had_home_ = false;
};

// Makes a new empty folder under the temporary directory, named from `prefix`.
std::filesystem::path make_temp_dir(const std::string& prefix);

// Writes `content` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, const std::string& content);
// Reads a whole file as bytes; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);
// Runs a shell command (for git fixtures); returns its exit status.
int run_shell(const std::string& command);

}  // namespace penlore::testing
