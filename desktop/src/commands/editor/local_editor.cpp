/*
 * Carries out the editor page's file operations inside a small set of named root folders. A
 * command turns the root's name into a folder, resolves the relative path against it and only then
 * touches the disk, so no path from the page reaches a system call unresolved. Operations on
 * existing files and those that make something new use different resolvers; the latter hands back
 * an open parent folder and a name, or the target of a link. The first step that fails ends the
 * command with its error. Nothing is remembered between calls, and registration at the end binds
 * the functions to the names the page calls.
 */
#include "commands/editor/local_editor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "commands/command_rows.h"
#include "commands/editor/editor_paths.h"
#include "commands/files/file_read.h"
#include "lib/json.h"
#include "storage/files/new_file.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/unique_dir.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(EditorDataRoots, claude_path, claude_exists, cursor_path, cursor_exists, codex_path,
                    codex_exists, anonymous_path, anonymous_exists)
PENLORE_JSON_RECORD(EditorDirEntry, name, rel_path, is_dir)
PENLORE_JSON_RECORD(EditorFileResult, success, rel_path, message)

namespace {

// The limit handed to the search for a free "untitled" name, so that a crowded drafts folder ends
// in an error and not an endless search.
constexpr int kAutomaticNames = 10000;

// stat follows links, so a link to a folder counts as one. A missing or unreachable path simply
// answers false.
bool names_folder(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool names_regular_file(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The relative path is worked out from the path that was used, not echoed from the request, which
// may have been spelled differently.
EditorFileResult file_result(const fs::path& root, const fs::path& path, const char* message) {
  return EditorFileResult{true, rel_text_under(root, path), message};
}

// The existing regular file `rel` names inside the root.
Result<fs::path> existing_file(const fs::path& root, const std::string& rel) {
  auto path = resolve_existing_editor_path(root, rel);
  if (!path) return path;
  if (!names_regular_file(*path)) return make_error(kNotAFileMessage);
  return path;
}

// The lower-cased name that orders a listing; ASCII names skip ICU.
std::string sort_key(const std::string& name) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
  // for ASCII.
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? ascii_lower(name) : to_lower(name);
}

}  // namespace

Result<EditorDataRoots> get_editor_data_roots() {
  auto home = editor_home_dir();
  if (!home) return home.err();
  auto anonymous = resolve_anonymous_drafts_dir();
  if (!anonymous) return anonymous.err();
  const fs::path claude = *home / ".claude";
  const fs::path cursor = *home / ".cursor";
  const fs::path codex = *home / ".codex";
  // The three home folders are only looked at, and their paths are reported even when they are
  // absent. The drafts folder needs no look, since its resolver has already succeeded.
  return EditorDataRoots{path_text(claude), names_folder(claude), path_text(cursor), names_folder(cursor),
                         path_text(codex),  names_folder(codex),  path_text(*anonymous), true};
}

Result<std::vector<EditorDirEntry>> list_editor_directory(const std::string& root_name, const std::string& rel) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  // The normalized text is kept because it also becomes the prefix of the entries' relative paths
  // further down.
  auto normalized = normalize_editor_rel_path(rel);
  if (!normalized) return normalized.err();
  auto folder = resolve_existing_editor_path(*root, *normalized);
  if (!folder) return folder.err();
  if (!names_folder(*folder)) return make_error(kNotADirectoryMessage);
  // O_DIRECTORY makes the open itself fail if the path stopped being a folder after the check
  // above.
  int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return make_error(os_error_text(errno));
  UniqueDir dir(::fdopendir(fd));
  if (!dir) {
    // fdopendir takes over the descriptor only when it succeeds, so it is closed by hand here.
    // errno is saved first because close may change it.
    const int error = errno;
    ::close(fd);
    return make_error(os_error_text(error));
  }
  // The key is computed once per entry and kept beside it, so the sort does not lower-case names
  // again at each comparison.
  struct Listed {
    EditorDirEntry entry;
    std::string key;
  };
  std::vector<Listed> listed;
  // With the prefix, "a.md" in the root stays "a.md", and in "notes" it becomes "notes/a.md",
  // which the page can send back as a relative path.
  const std::string prefix = normalized->empty() ? std::string() : *normalized + "/";
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* item = ::readdir(dir.get());
    if (!item) {
      if (errno != 0) return make_error(os_error_text(errno));
      break;
    }
    const std::string_view raw = item->d_name;
    if (raw == "." || raw == "..") continue;
    bool folder_entry = item->d_type == DT_DIR;
    // The directory entry gives no final type for a link, and some file systems give none at all.
    // Following the name settles it: a link to a folder is listed as a folder, a dangling link as
    // a file.
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
      struct stat info;
      folder_entry = ::fstatat(::dirfd(dir.get()), item->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    std::string name = lossy_utf8(raw);
    // The key and the relative path must be built from the name before it is moved into the entry.
    std::string key = sort_key(name);
    std::string entry_rel = prefix + name;
    listed.push_back({EditorDirEntry{std::move(name), std::move(entry_rel), folder_entry}, std::move(key)});
  }
  // A folder "Zed" and the files "b.md" and "A.md" come out as Zed, A.md, b.md. Names whose keys
  // are equal, such as "A.md" and "a.md", keep the order in which the folder gave them.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.key < b.key;
  });
  std::vector<EditorDirEntry> entries;
  entries.reserve(listed.size());
  for (auto& l : listed) entries.push_back(std::move(l.entry));
  return entries;
}

Result<std::string> read_editor_home_file(const std::string& root_name, const std::string& rel) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  auto path = resolve_existing_editor_path(*root, rel);
  if (!path) return path.err();
  // Resolving a path cannot reveal a hard link, as each name of such a file looks ordinary, so
  // this needs a check of its own.
  if (Status single = refuse_hard_linked(AT_FDCWD, path->c_str(), *path); !single) return single.err();
  // The reader itself refuses folders, FIFOs and devices without waiting.
  return read_preview_text(*path);
}

Result<EditorFileResult> write_editor_file(const std::string& root_name, const std::string& rel,
                                           const std::string& content) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  auto target = resolve_new_editor_path(*root, rel);
  if (!target) return target.err();
  // When the name is a link, its resolved target is checked and written; otherwise the name is
  // used relative to the open parent folder. The check and the write below must choose the same
  // way, or the file checked would not be the one written.
  if (Status single = target->link_target
                          ? refuse_hard_linked(AT_FDCWD, target->link_target->c_str(), *target->link_target)
                          : refuse_hard_linked(target->parent.get(), target->name.c_str(), target->path);
      !single) {
    return single.err();
  }
  // The path has already been resolved, so O_NOFOLLOW is passed to keep a link that takes the
  // file's place in the meantime from being followed.
  const Status written =
      target->link_target
          ? overwrite_regular_file(AT_FDCWD, target->link_target->c_str(), content, O_NOFOLLOW)
          : overwrite_regular_file(target->parent.get(), target->name.c_str(), content, O_NOFOLLOW);
  if (!written) return written.err();
  return file_result(*root, target->path, window_text("File saved"));
}

Result<EditorFileResult> create_editor_file(const std::string& root_name, const std::optional<std::string>& rel,
                                            const std::optional<std::string>& initial_content) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  const std::string_view content = initial_content ? std::string_view(*initial_content) : std::string_view();
  // A relative path of nothing but white space counts as none and leads to the automatic name.
  if (rel && !trim(*rel).empty()) {
    auto target = resolve_new_editor_path(*root, *rel);
    if (!target) return target.err();
    if (target->link_target) return make_error(window_text("File already exists"));
    // O_EXCL makes the test for an existing name and the creation one step, so a file that appears
    // just before is never overwritten. The mode is narrowed by the process's umask.
    UniqueFd fd(::openat(target->parent.get(), target->name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
      return make_error(errno == EEXIST ? std::string(window_text("File already exists"))
                                        : os_error_text(errno));
    if (auto filled = fill_new_file(target->parent.get(), target->name.c_str(), std::move(fd), content); !filled) {
      return filled.err();
    }
    return file_result(*root, target->path, window_text("File created"));
  }
  // Naming a file automatically is offered in the drafts root alone; another root without a path
  // is an error.
  if (trim(root_name) != "anonymous") return make_error(kInvalidPathMessage);
  UniqueFd dir(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return make_error(os_error_text(errno));
  // There are two layers to the answer: an error means that the system refused, and an empty value
  // means that no name within the limit was free.
  auto created = create_first_free_file(dir.get(), "untitled", ".md", kAutomaticNames);
  if (!created) return created.err();
  if (!*created) return make_error(window_text("Unable to allocate anonymous file name"));
  NewFile file = std::move(**created);
  if (auto filled = fill_new_file(dir.get(), file.name.c_str(), std::move(file.fd), content); !filled) return filled.err();
  return file_result(*root, *root / file.name, window_text("File created"));
}

Result<EditorFileResult> delete_editor_file(const std::string& root_name, const std::string& rel) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  // A folder is refused here, so this command deletes regular files only.
  auto path = existing_file(*root, rel);
  if (!path) return path.err();
  if (::unlink(path->c_str()) != 0) return make_error(os_error_text(errno));
  return file_result(*root, *path, window_text("File deleted"));
}

Result<EditorFileResult> create_editor_directory(const std::string& root_name, const std::string& rel) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  auto target = resolve_new_editor_path(*root, rel);
  if (!target) return target.err();
  if (target->link_target) return make_error(window_text("Directory already exists"));
  // mkdirat works from the open parent, so the new folder lands in the folder that was resolved
  // even if its path has since changed. It makes one level only.
  if (::mkdirat(target->parent.get(), target->name.c_str(), 0777) != 0) {
    return make_error(errno == EEXIST ? std::string(window_text("Directory already exists"))
                                      : os_error_text(errno));
  }
  return file_result(*root, target->path, window_text("Directory created"));
}

Result<std::string> resolve_editor_file_abs(const std::string& root_name, const std::string& rel) {
  auto root = resolve_editor_root(root_name);
  if (!root) return root.err();
  auto path = existing_file(*root, rel);
  if (!path) return path.err();
  return path_text(*path);
}

// The argument descriptors stand in the order of the function's parameters. Most are plain
// strings, so swapping "root" and "rel" would still compile. The quoted names are what the page
// sends, "initialContent" included, so renaming one here means renaming it there.
void register_local_editor_commands(CommandTable& table) {
  table.add({
      quick_command("get_editor_data_roots", get_editor_data_roots),
      quick_command("list_editor_directory", list_editor_directory, arg<std::string>("root"),
                    arg<std::string>("rel")),
      quick_command("read_editor_home_file", read_editor_home_file, arg<std::string>("root"),
                    arg<std::string>("rel")),
      quick_command("write_editor_file", write_editor_file, arg<std::string>("root"), arg<std::string>("rel"),
                    arg<std::string>("content")),
      quick_command("create_editor_file", create_editor_file, arg<std::string>("root"), opt<std::string>("rel"),
                    opt<std::string>("initialContent")),
      quick_command("delete_editor_file", delete_editor_file, arg<std::string>("root"), arg<std::string>("rel")),
      quick_command("create_editor_directory", create_editor_directory, arg<std::string>("root"),
                    arg<std::string>("rel")),
      quick_command("resolve_editor_file_abs", resolve_editor_file_abs, arg<std::string>("root"),
                    arg<std::string>("rel")),
  });
}

}  // namespace penlore
