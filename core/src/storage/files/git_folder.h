// Where git keeps the repository of a working tree, as git finds it: the
// `.git` folder, or the folder a `.git` file names ("gitdir: <path>", which
// `git init --separate-git-dir`, `git worktree add` and submodules write).
// A linked worktree keeps its own HEAD, index and stopped operations there,
// and shares the objects, the references, the configuration and
// `info/exclude` with its main worktree, in the folder its `commondir` file
// names. Reads one small file at most; any thread.
#pragma once

#include <filesystem>

namespace penlore {

// The repository folder of the working tree `worktree`: its own HEAD,
// index, locks and the records the sync writes there. `worktree/.git` when
// no `.git` file names another (or it cannot be read).
std::filesystem::path git_dir_of(const std::filesystem::path& worktree);

// The folder it shares with its main worktree (the same as `git_dir_of`
// but for a linked worktree): objects, references, `config`, `info/`.
std::filesystem::path git_common_dir_of(const std::filesystem::path& worktree);

}  // namespace penlore
