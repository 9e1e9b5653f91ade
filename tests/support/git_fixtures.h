// Test support for git: a fake `git` first on PATH, real repositories with a
// local bare repository as "origin", and a shell runner that returns output.
// Header-only so that any test program can include it.
#pragma once

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <utility>
#include <vector>

#include "temp_home.h"

namespace penlore::testing {

// Single-quotes a word (or a path) for /bin/sh.
inline std::string sh_quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Waits for `pid` to be gone (or a zombie waiting to be reaped by its new
// parent); false after a minute, a bound only a failing test reaches.
inline bool process_becomes_gone(pid_t pid) {
  for (int i = 0; i < 6000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs a shell command and returns its standard output, trailing newlines cut.
inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Puts an executable `git` with the given shell body first on PATH; the
// script's folder is returned (tests keep counters and logs there).
inline std::filesystem::path install_fake_git(const std::filesystem::path& home,
                                              const std::string& body) {
  auto bin = home / "fake-bin";
  write_file(bin / "git", "#!/bin/sh\n" + body + "\n");
  chmod((bin / "git").c_str(), 0755);
  std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  return bin;
}

// Gives git a user identity in the test's global configuration (merges and
// rebases made by the git program need one). Git's housekeeping after a
// fetch, a commit, a merge or a push (`git maintenance run --auto`, `git gc
// --auto`) is off: in a test's few dozen objects it never finds anything to
// do, and starting it after every fetch and push was nearly a tenth of the
// processes a sync test starts.
inline void write_git_identity(const std::filesystem::path& home) {
  write_file(home / ".gitconfig",
             "[user]\n\tname = Tester\n\temail = tester@example.invalid\n"
             "[init]\n\tdefaultBranch = main\n[advice]\n\tdetachedHead = false\n"
             "[maintenance]\n\tauto = false\n[gc]\n\tauto = 0\n");
}

// Writes .metadata/config.toml with a git table.
inline void write_repo_config(const std::filesystem::path& repo, const std::string& git_table) {
  write_file(repo / ".metadata" / "config.toml", "lang = \"en\"\n\n[git]\n" + git_table);
}

// Creates an empty bare repository whose HEAD names `main`.
inline std::filesystem::path make_bare_remote(const std::filesystem::path& path) {
  run_shell("git init -q --bare -b main " + sh_quote(path));
  return path;
}

// Creates a bare repository whose HEAD names `branch` and whose `branch`
// holds one commit of `files` (relative path and text), as another machine
// or another project would have pushed it with plain git.
inline std::filesystem::path make_seeded_remote(
    const std::filesystem::path& path, const std::string& branch,
    const std::vector<std::pair<std::string, std::string>>& files) {
  run_shell("git init -q --bare -b " + sh_quote(branch) + " " + sh_quote(path));
  const std::filesystem::path work = path.string() + "-seed";
  run_shell("git init -q -b " + sh_quote(branch) + " " + sh_quote(work));
  for (const auto& [rel, text] : files) write_file(work / rel, text);
  const std::string in = "git -C " + sh_quote(work) + " ";
  run_shell(in + "add -A && " + in + "-c user.name=Seed -c user.email=seed@example.invalid commit -qm " +
            sh_quote("first of " + path.filename().string()) + " && " + in + "push -q " +
            sh_quote(path) + " " + sh_quote(branch) + " && rm -rf " + sh_quote(work));
  return path;
}

// Another clone of `remote` commits symbolic links (path in the repository,
// target as written) and pushes them; `repo` (a repository with `remote` as
// "origin", made when missing) then pulls them, as a sync would. True when
// every step succeeded.
inline bool pull_links_from_another_clone(
    const std::filesystem::path& home, const std::filesystem::path& repo,
    const std::vector<std::pair<std::string, std::string>>& links) {
  const std::filesystem::path remote = home / "links-remote.git";
  const std::filesystem::path other = home / "links-other-clone";
  if (!std::filesystem::exists(remote)) make_bare_remote(remote);
  std::string script = "set -e; git clone -q " + sh_quote(remote.string()) + " " +
                       sh_quote(other.string()) + " 2>/dev/null; cd " + sh_quote(other.string()) +
                       "; ";
  for (const auto& [path, target] : links) {
    script += "mkdir -p \"$(dirname " + sh_quote(path) + ")\"; ln -sfn " + sh_quote(target) + " " +
              sh_quote(path) + "; git add -- " + sh_quote(path) + "; ";
  }
  script += "git commit -q -m links; git push -q origin HEAD:main 2>/dev/null; cd " +
            sh_quote(repo.string()) + "; test -d .git || git init -q -b main; " +
            "git remote get-url origin >/dev/null 2>&1 || git remote add origin " +
            sh_quote(remote.string()) + "; git pull -q --no-rebase origin main 2>/dev/null";
  return run_shell(script) == 0;
}

}  // namespace penlore::testing
