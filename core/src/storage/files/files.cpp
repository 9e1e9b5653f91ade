/*
 * Locates the data directory, creates its folders, and writes or walks the files in it. Setup goes
 * from the folders to the ignore file to git's index, and the first failing step ends it. Failures
 * come back as a value with a message, except a missing home folder, which throws. No state is
 * kept between calls.
 */
#include "storage/files/files.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "storage/files/contained_path.h"
#include "storage/files/data_layout.h"
#include "storage/files/local_only_paths.h"
#include "utils/folder_walk.h"
#include "utils/home.h"
#include "utils/text_file.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

fs::path sync_dir() {
  auto home = home_dir();
  if (!home) throw std::runtime_error(home.error());
  return *home / ".penlore";
}

Status create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // A folder that already exists leaves `ec` clear, so running the setup again succeeds.
  if (ec) return make_error(ec.message());
  return ok_status();
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  // `symlink_status` looks at the link itself, where `exists` would follow it and miss a dangling
  // one.
  const fs::file_type type = fs::symlink_status(path, ec).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

Status create_layout_folders(const fs::path& root) {
  for (std::string_view folder : kSetupFolders) {
    // The metadata folder gets its own mode.
    auto status = folder == kMetadataFolder ? create_metadata_dir(root)
                                            : create_dirs(root / fs::path(folder));
    if (!status) return status;
  }
  return ok_status();
}

Status create_layout(const fs::path& root) {
  if (auto status = create_layout_folders(root); !status) return status;
  if (auto status = write_file_atomically(root / ".gitignore", kGitignoreText); !status) {
    return status;
  }
  // Both steps are needed: git's ignore rules have no effect on files it already tracks.
  if (auto untracked = untrack_local_only_folders(root); !untracked) return untracked.err();
  return ok_status();
}

Status create_metadata_dir(const fs::path& root) {
  if (auto status = create_dirs(root); !status) return status;
  // The mode is given at creation, so a new folder is at no moment open to other users, as it
  // could be if a later `chmod` narrowed it.
  if (::mkdir((root / kMetadataFolder).c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error(os_error_text(errno));
  }
  return ok_status();
}

Result<fs::path> join_data_path(const fs::path& root, std::string_view rel_path) {
  std::string normalized(rel_path);
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  if (normalized.empty()) return make_error(window_text("Empty path inside the data directory"));
  // System calls end a path at the first NUL, so the path opened would be shorter than the one
  // checked here.
  if (normalized.find('\0') != std::string::npos) {
    return make_error(
        fmt::format(window_text("Invalid path inside the data directory: {}"), normalized));
  }
  fs::path rel(normalized);
  // Must come before the join: `root / rel` drops `root` altogether when `rel` is absolute.
  if (rel.is_absolute()) {
    return make_error(
        fmt::format(window_text("Path must be relative to the data directory: {}"), normalized));
  }
  // Whole components are compared, so "a..b" passes, while "a/../b" is refused although it would
  // stay inside. Links are not resolved here.
  for (const auto& part : rel) {
    if (part == "..")
      return make_error(
          fmt::format(window_text("Path must not leave the data directory: {}"), normalized));
  }
  return root / rel;
}

Result<fs::path> write_data_file(const fs::path& root, std::string_view rel_path,
                                 std::string_view content, PendingFlush* pending) {
  auto path = contained_write_path(root, rel_path);
  if (!path) return path;
  Status status = pending ? pending->replace(*path, content) : write_file_atomically(*path, content);
  if (!status) return status.err();
  return path;
}

Status walk_files(const fs::path& dir, const std::function<Status(const fs::path&)>& on_file) {
  // Kept outside the callback, so that the error of the file that stopped the walk is still there
  // to return.
  Status status = ok_status();
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    if (entry.kind == EntryKind::file) status = on_file(fs::path(entry.path));
    return status ? WalkStep::go_on : WalkStep::stop;
  });
  return status;
}

}  // namespace penlore
