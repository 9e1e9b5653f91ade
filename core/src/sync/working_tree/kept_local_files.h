// Protection of the local-only folders (storage/files/local_only_paths.h) across a
// pull: a remote that tracks files under ".metadata" (a config.toml with
// another machine's token, an index) must not replace this machine's own.
//
// Before the pull every regular file in those folders gets a hard link in a
// folder inside ".git" (no copy, whatever the size); git replaces a file by
// unlinking it, so the link keeps the local content. Afterwards each file the
// pull replaced is put back, files the pull brought in are removed, and the
// folders leave git's index (the next commit records that).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace penlore {

struct KeptFile {
  std::string rel_path;
  ino_t inode = 0;
};

struct KeptLocalFiles {
  std::filesystem::path folder;  // empty when nothing was kept
  std::vector<KeptFile> files;

  KeptLocalFiles() = default;
  KeptLocalFiles(KeptLocalFiles&&) noexcept = default;
  KeptLocalFiles& operator=(KeptLocalFiles&&) noexcept = default;
  // Removes the folder of links.
  ~KeptLocalFiles();
};

// Links every regular file of the local-only folders of `repo`. Best effort:
// a file that cannot be linked is not kept.
KeptLocalFiles keep_local_files(const std::filesystem::path& repo);

// Whether the second name of the file `rel_path` of `repo` (whose metadata
// is `info`) is the link a pull running now keeps of it, so that the file is
// this machine's own and not another file reached through a link.
bool is_kept_link(const std::filesystem::path& repo, const std::string& rel_path, const struct stat& info);

// Drops the folders from the index, and of the files git tracked there after
// the pull puts back each one the pull replaced and removes each one it
// brought in; files git does not track are left as they are (another writer
// of this machine may have replaced them meanwhile). The number of files put
// back or removed; each is logged.
size_t restore_local_files(const std::filesystem::path& repo, const KeptLocalFiles& kept);

}  // namespace penlore
