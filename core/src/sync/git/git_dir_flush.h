// Making durable what the sync writes into a repository's own folder, in the
// order a power cut needs: every object before the index and the reference
// that name it, and these before the sync says it is done.
//
// libgit2 flushes each object, reference and reflog it writes, with the
// folder it renames it into (`git2_init` asks for that), but neither the
// index nor the parent of a folder it makes (a new `objects/xx`). git,
// given `core.fsync` (git_runner.h), flushes its files but no folder. What
// they leave is flushed here: the index with its folder entry, and every
// folder of `.git` that gained or lost a name during a git run, found by
// its change time against a look taken before the run. Runs on the
// calling thread.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/result.h"

namespace penlore {

// The folders of the repository of the working tree `repo` that git writes
// names into (its own folder and the one it shares with its main worktree
// (git_folder.h), each with `objects` and its fan-out folders and `pack`,
// `refs` and `logs` at every depth), each with what tells a change of its
// entries.
struct GitFolderLook {
  struct Folder {
    std::string path;
    ino_t inode = 0;
    timespec changed{};
  };
  std::vector<Folder> folders;  // sorted by path
};

GitFolderLook look_at_git_folders(const std::filesystem::path& repo);

// Flushes every such folder of `repo` that is new or whose entries changed
// since `before`.
Status flush_changed_git_folders(const std::filesystem::path& repo, const GitFolderLook& before);

// Flushes the index of `git_dir` that libgit2 wrote, and its name.
Status flush_git_index(const std::filesystem::path& git_dir);

// Flushes `objects` of `git_dir`, where libgit2 names the fan-out folders
// it makes: before a reference names what they hold.
Status flush_object_folders(const std::filesystem::path& git_dir);

}  // namespace penlore
