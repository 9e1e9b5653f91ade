// The local editor's roots and the rules that keep its paths inside them.
//
// Four roots: the assistants' folders ~/.claude, ~/.cursor and ~/.codex, and
// the anonymous drafts folder ~/.penlore/editor-anonymous (created whenever
// it is resolved). The page names a place by a root name and a relative path;
// what that path resolves to, links included, must stay inside the root:
// containment is tested on canonical paths by whole components, and new
// files and folders are made through descriptors of folders already checked,
// never by following a link that leads out. The external files commands use
// the drafts folder, the preview reader and the extension rule from here.
//
// Plain functions without state, run on the user-interface thread; every
// read is of a regular file and bounded, so nothing here can block on a FIFO
// or device. Changes that other programs make between a check and its use
// are not guarded against beyond that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/files/data_file_read.h"
#include "utils/result.h"
#include "utils/unique_fd.h"

namespace penlore {

inline constexpr std::uint64_t kPreviewLimitBytes = 8 * 1024 * 1024;
inline constexpr const char* kHomeNotSetMessage = "HOME/USERPROFILE not set";
inline constexpr const char* kRootNameMessage =
    R"(root must be "claude", "cursor", "codex", or "anonymous")";
inline constexpr const char* kPathEscapesRootMessage = "Path escapes editor root";
inline constexpr const char* kNotADirectoryMessage = "Not a directory";

// A path as text for the page: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// $HOME when absolute, else the password database; "HOME/USERPROFILE not set".
Result<std::filesystem::path> editor_home_dir();
// ~/.penlore/editor-anonymous; neither created nor canonicalised.
Result<std::filesystem::path> anonymous_drafts_dir();
// The anonymous drafts folder, created when missing, as its canonical path;
// "Path escapes editor root" when it is a link that leads out of the data
// directory (the folder travels through git, so a link there may come from
// another clone), as every write below it would follow it.
Result<std::filesystem::path> resolve_anonymous_drafts_dir();
// Creates `dir` with its missing parents and returns its canonical path;
// "{dir}: {error}" on failure.
Result<std::filesystem::path> ensure_dir_canonical(const std::filesystem::path& dir);
// The canonical folder of a root name (blanks around it ignored).
Result<std::filesystem::path> resolve_editor_root(std::string_view name);

// The relative path with blanks trimmed, '\' read as '/', empty and "."
// segments dropped; "Invalid path" for absolute paths, drives and "..".
// The empty text names the root.
Result<std::string> normalize_editor_rel_path(std::string_view rel);

// The canonical path of an existing object inside `root` (a canonical root).
Result<std::filesystem::path> resolve_existing_editor_path(const std::filesystem::path& root,
                                                           std::string_view rel);

// Where a file or folder is to be written or made inside a root.
struct NewEditorPath {
  std::filesystem::path path;  // the canonical parent folder joined with `name`
  UniqueFd parent;             // that parent folder, held open
  std::string name;
  // Set when `name` is a link: its target's canonical path, inside the root.
  std::optional<std::filesystem::path> link_target;
};

// Checks the deepest existing folder of the path's parent against the root,
// then creates the missing parent folders one by one below it. A last
// component that is a link is accepted only when its target exists inside
// the root. "Invalid path" for the empty path.
Result<NewEditorPath> resolve_new_editor_path(const std::filesystem::path& root, std::string_view rel);

// `rel` relative to `root` with '/' separators, as text.
std::string rel_text_under(const std::filesystem::path& root, const std::filesystem::path& path);
// True when the canonical `path` is `root` or lies below it, by components.
bool lies_under(const std::filesystem::path& root, const std::filesystem::path& path);

// Fails with "File has more than one hard link" when the file `name` in the
// folder `dir` (or the path `name` with AT_FDCWD), links followed, has other
// names: a hard link inside an editor root may be a file outside it, which
// a read would show and a write would change. Nothing there is no fault. A
// file of the anonymous drafts folder, whose canonical path is `path`, may
// have the second name that a running pull keeps of it.
Status refuse_hard_linked(int dir, const char* name, const std::filesystem::path& path);

// The whole text of a regular file of at most 8 MiB, decoded lossily;
// "Not a file" for anything else, and a "too large" text naming the size.
Result<std::string> read_preview_text(const std::filesystem::path& file);

// Whether the last component's extension is md, mdx, mdc, markdown or txt
// (ASCII letters compared without case).
bool is_editable_extension(const std::filesystem::path& path);
// Where a file name's extension starts: the position of its last '.',
// unless that '.' starts the name; nothing for "..", names without one.
std::optional<size_t> extension_dot(std::string_view name);

// The page that shows a file of the data directory, by its relative path.
std::optional<std::string> sync_page_for_rel_path(std::string_view rel_path);

// Creates a new file in the folder `dir` under the first free name of
// `stem` + `suffix`, `stem`-2 + `suffix`, ... `stem`-`last` + `suffix`,
// exclusively and without following a link at the name (a dangling link
// counts as taken). Nothing when every name is taken.
struct NewFile {
  UniqueFd fd;
  std::string name;
};
Result<std::optional<NewFile>> create_first_free_file(int dir, std::string_view stem,
                                                      std::string_view suffix, int last);

}  // namespace penlore
