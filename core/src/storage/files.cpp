/*
 * Lays out the data directory, joins caller-given relative paths onto a root and walks folders for
 * their regular files. A write passes through join_data_path(), create_dirs() and
 * write_file_atomically() in that order, so a refused path leaves the disk untouched. Both walkers
 * go depth-first, skip links and stop at the first error their callback returns.
 */
#include "storage/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "storage/local_only_paths.h"
#include "utils/home.h"
#include "utils/text_file.h"

namespace penlore {

namespace fs = std::filesystem;

// Throws when home_dir() fails, because the bare path it returns has no room for an error.
fs::path sync_dir() {
  auto home = home_dir();
  if (!home) throw std::runtime_error(home.error());
  return *home / ".penlore";
}

Status create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}

// Looks at the entry itself, not at what a link leads to, so a link with a missing target still
// counts as existing. A lookup that fails with type none counts as absent.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(path, ec).type();
  return type != fs::file_type::not_found && type != fs::file_type::none;
}

Status create_layout(const fs::path& root) {
  for (const char* folder : {"conversations", "favorites/items", "notes/manual", "notes/scratch"}) {
    if (auto status = create_dirs(root / folder); !status) return status;
  }
  // The metadata folder gets its own call because it needs mode 0700, which create_dirs() does not
  // set.
  if (auto status = create_metadata_dir(root); !status) return status;
  if (auto status = write_file_atomically(root / ".gitignore", kGitignoreText); !status) {
    return status;
  }
  if (auto untracked = untrack_local_only_folders(root); !untracked) return untracked.err();
  return ok_status();
}

Status create_metadata_dir(const fs::path& root) {
  if (auto status = create_dirs(root); !status) return status;
  // The mode applies only when mkdir() makes the folder. EEXIST counts as success, so repeated
  // calls work and an existing folder keeps the mode it has.
  if (::mkdir((root / ".metadata").c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error(os_error_text(errno));
  }
  return ok_status();
}

// Judges the text alone and never asks the disk, so links are not noticed here. With root "/d",
// "notes\a.md" becomes "/d/notes/a.md".
Result<fs::path> join_data_path(const fs::path& root, std::string_view rel_path) {
  std::string normalized(rel_path);
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  if (normalized.empty()) return make_error("Empty path inside the data directory");
  // System calls take C strings and would stop at the NUL, so the name used would be shorter than
  // the name checked.
  if (normalized.find('\0') != std::string::npos) {
    return make_error("Invalid path inside the data directory: " + normalized);
  }
  fs::path rel(normalized);
  if (rel.is_absolute()) {
    return make_error("Path must be relative to the data directory: " + normalized);
  }
  // Compares whole components: "a/../b" is refused although it would stay inside, while "a..b"
  // passes as an ordinary name.
  for (const auto& part : rel) {
    if (part == "..") return make_error("Path must not leave the data directory: " + normalized);
  }
  return root / rel;
}

Result<fs::path> write_data_file(const fs::path& root, std::string_view rel_path,
                                 std::string_view content) {
  auto path = join_data_path(root, rel_path);
  if (!path) return path;
  if (path->has_parent_path()) {
    if (auto status = create_dirs(path->parent_path()); !status) return status.err();
  }
  if (auto status = write_file_atomically(*path, content); !status) return status.err();
  return path;
}

namespace {

Status walk_files_in(const fs::path& dir, const std::function<Status(const fs::path&)>& on_file) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that is missing or cannot be opened counts as empty, so one such subfolder does not
  // end the walk.
  if (ec) return ok_status();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    // The entry's own type, as the directory listing gives it where the file
    // system does (symlink_status() would look every path up again); a link
    // is never followed.
    std::error_code type_ec;
    // The link test has to come before is_directory(), which follows links and would send the walk
    // into a linked folder.
    const bool link = entry.is_symlink(type_ec);
    if (type_ec || link) continue;
    const bool directory = entry.is_directory(type_ec);
    if (type_ec) continue;
    if (directory) {
      if (auto result = walk_files_in(entry.path(), on_file); !result) return result;
    } else if (entry.is_regular_file(type_ec) && !type_ec) {
      if (auto result = on_file(entry.path()); !result) return result;
    }
  }
  return ok_status();
}

// One string serves the whole recursion, which saves building a path per entry. The callback gets
// a reference to it, so it must copy the text if it wants to keep it.
Status walk_file_paths_in(std::string& path,
                          const std::function<Status(const std::string&)>& on_file) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return ok_status();
  if (path.empty() || path.back() != '/') path.push_back('/');
  // Length of the folder part with its slash. For "/d" it is 3: after a subfolder leaves
  // "/d/sub/a.md" in the string, cutting back to 3 gives "/d/" for the next name.
  const size_t base = path.size();
  // A failing readdir() ends the listing, as the end of the folder would.
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    // Skips just "." and "..", which would make the recursion run in circles. Other dotted names,
    // such as ".git", are walked.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    path.resize(base);
    path.append(name);
    // The listing's own type where the file system gives one; a link is
    // never followed.
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) continue;
      // Whatever is neither folder nor regular file, links included, stays DT_UNKNOWN and matches
      // neither branch below.
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (auto result = walk_file_paths_in(path, on_file); !result) return result;
    } else if (type == DT_REG) {
      if (auto result = on_file(path); !result) return result;
    }
  }
  return ok_status();
}

}  // namespace

Status walk_file_paths(const std::string& dir,
                       const std::function<Status(const std::string&)>& on_file) {
  // The walk extends and cuts its string in place, so it works on a copy of the caller's.
  std::string path = dir;
  return walk_file_paths_in(path, on_file);
}

Status walk_files(const fs::path& dir, const std::function<Status(const fs::path&)>& on_file) {
  return walk_files_in(dir, on_file);
}

}  // namespace penlore
