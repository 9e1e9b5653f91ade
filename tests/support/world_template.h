// Test support: a world of repositories that many cases start from, made
// once by the first case that asks for it and copied for each case after
// (cp -a of a few small repositories is far cheaper than the git runs and
// syncs that made them). The template lives beside the test program in the
// build folder, named for the program, the world and the program's mtime
// and size, so that a rebuilt program never starts from a world an older
// build made; an older build's template of that world goes when the new one
// is made. Cases of one run start at once in many processes: the first
// makes the template under a lock while the others wait on it, and moves it
// into place whole by a rename, so that no case ever copies half a world.
// Each copy is a full world of its own (no hard links: a case may change
// any file of it). A world whose making fails is not kept, and the case
// that asked sees the failure as it would have fresh.
// Header-only so that any test program can include it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "conflict_world.h"
#include "git_fixtures.h"
#include "temp_home.h"

namespace penlore::testing {

// Holds an exclusive flock on a file for its lifetime.
class TemplateLock {
 public:
  explicit TemplateLock(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TemplateLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
  }
  TemplateLock(const TemplateLock&) = delete;
  TemplateLock& operator=(const TemplateLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The folder of templates of this program and the name that starts each of
// its templates ("test_core."); empty when the program cannot be found.
inline std::pair<std::filesystem::path, std::string> template_place() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return {program.parent_path() / "world-templates", program.filename().string() + "."};
}

// What tells this build of the program from another: its mtime and size.
inline std::string program_build_key() {
  struct stat about {};
  if (::stat("/proc/self/exe", &about) != 0) return "";
  return std::to_string(about.st_mtim.tv_sec) + "." + std::to_string(about.st_mtim.tv_nsec) +
         "-" + std::to_string(about.st_size);
}

// Replaces every `from` in `text` by `to`.
inline void replace_every(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Copies the whole of `from` to `to` (made when missing), modes and times
// kept; true when cp succeeded.
inline bool copy_world(const std::filesystem::path& from, const std::filesystem::path& to) {
  return run_shell("mkdir -p " + sh_quote(to) + " && cp -a " + sh_quote(from.string() + "/.") +
                   " " + sh_quote(to)) == 0;
}

// The folder of the template of the world `name`, made by `make` into the
// folder it is given when this build has none yet; nullopt when the making
// failed, an empty path where the build folder can hold no template. `make`
// must give the same world whenever it is run and depend on nothing but the
// program: the template serves every case of this build.
inline std::optional<std::filesystem::path> world_template(
    const std::string& name, const std::function<bool(const std::filesystem::path&)>& make) {
  namespace fs = std::filesystem;
  const auto [folder, program] = template_place();
  const std::string key = program_build_key();
  std::error_code ec;
  if (folder.empty() || key.empty() || (fs::create_directories(folder, ec), ec)) return fs::path();
  const std::string prefix = program + name + ".";
  const fs::path made = folder / (prefix + key);
  TemplateLock lock(folder / (prefix + "lock"));
  if (!lock.held()) return fs::path();
  if (fs::is_directory(made)) return made;
  // Another build's template of this world, or what a case killed while it
  // made one left.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string entry_name = entry.path().filename().string();
    if (entry_name.starts_with(prefix) && entry_name != prefix + "lock") {
      fs::remove_all(entry.path(), ec);
    }
  }
  const fs::path making = folder / (prefix + key + ".making");
  if (!make(making)) {
    fs::remove_all(making, ec);
    return std::nullopt;
  }
  fs::rename(making, made, ec);
  if (ec) return std::nullopt;
  return made;
}

// Puts at `root` (a folder not there yet, or empty) a copy of the world
// `name` that `make` makes under the folder it is given; false when the
// making failed. `make` names no path outside its folder (remotes relative
// to each clone). Where the build folder can hold no template, the world is
// made fresh at `root`.
inline bool copy_of_world_template(const std::string& name,
                                   const std::function<bool(const std::filesystem::path&)>& make,
                                   const std::filesystem::path& root) {
  const auto kept = world_template(name, make);
  if (!kept) return false;
  return kept->empty() ? make(root) : copy_world(*kept, root);
}

// Rewrites every file below `root` that names `from` (the folder a world
// was made in) to name `to` instead, each file's times kept as they were:
// a copy of a world whose remotes and settings name its own folder then
// names the copy's. True when every such file was rewritten.
inline bool relocate_world(const std::filesystem::path& root, const std::string& from,
                           const std::string& to) {
  bool rewritten = true;
  const std::string listed =
      shell_output("grep -r -l -Z -F -- " + sh_quote(from) + " " + sh_quote(root));
  for (size_t start = 0; start < listed.size();) {
    size_t end = listed.find('\0', start);
    if (end == std::string::npos) end = listed.size();
    const std::string file = listed.substr(start, end - start);
    start = end + 1;
    struct stat about {};
    if (::stat(file.c_str(), &about) != 0) {
      rewritten = false;
      continue;
    }
    std::string text = read_file(file);
    replace_every(text, from, to);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);  // the same file, its mode kept
    out << text;
    out.close();
    const timespec times[2] = {about.st_atim, about.st_mtim};
    if (!out || ::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) rewritten = false;
  }
  return rewritten;
}

// What one world's `root` shows of itself, its own folder named "{root}":
// every path below it (a repository's objects aside: commits made at
// another time have other names) with its type and mode, the text of
// every file outside the repositories, and of each repository of `repos`
// what git says of it: fsck, refs with their trees and subjects, history,
// config, and for a clone its index and status.
inline std::string world_description(const std::filesystem::path& root,
                                     const std::vector<std::string>& repos) {
  const std::string in = "cd " + sh_quote(root) + " && ";
  std::string text =
      shell_output(in + "find . -path '*/objects/*' -prune -o -printf '%P %y %m\\n' | sort") + "\n";
  for (const std::string& file : world_lines(shell_output(
           in + "find . \\( -name .git -o -name '*.git' \\) -prune -o -type f -printf '%P\\n' | sort"))) {
    text += "-- " + file + "\n" + read_file(root / file) + "\n";
  }
  for (const std::string& repo : repos) {
    const std::filesystem::path dir = root / repo;
    const bool bare = !std::filesystem::exists(dir / ".git");
    const std::string git = "git -C " + sh_quote(dir) + " ";
    text += "== " + repo + "\n" + shell_output(git + "fsck --strict --no-dangling 2>&1; echo fsck $?") +
            "\n" + shell_output(git + "for-each-ref --format='%(refname) %(objecttype) %(tree) %(subject)' 2>&1") +
            "\n" + shell_output(git + "log --all --topo-order --format='%T %an <%ae> %s' 2>&1") + "\n" +
            read_file(bare ? dir / "config" : dir / ".git/config") + "\n";
    if (!bare) {
      text += shell_output(git + "ls-files -s 2>&1") + "\n" + shell_output(git + "status --porcelain 2>&1") + "\n";
    }
  }
  replace_every(text, root.string(), "{root}");
  return text;
}

// Where the world at `copy` differs from the world at `fresh`, made by the
// same steps: empty when it is the same world, and when no file of the
// fresh world names its own folder (else a copy would still lean on it).
inline std::vector<std::string> world_differences(const std::filesystem::path& fresh,
                                                  const std::filesystem::path& copy,
                                                  const std::vector<std::string>& repos = {
                                                      "a", "b", "origin.git"}) {
  std::vector<std::string> differences;
  const std::string naming =
      shell_output("grep -r -l -F -- " + sh_quote(fresh.string()) + " " + sh_quote(fresh));
  if (!naming.empty()) differences.push_back("files that name the world's folder:\n" + naming);
  const std::string made = world_description(fresh, repos), copied = world_description(copy, repos);
  if (made != copied) differences.push_back("made fresh:\n" + made + "\ncopied:\n" + copied);
  return differences;
}

}  // namespace penlore::testing
