/*
 * Turns a root name and a relative text into a canonical path, or into an open parent folder for
 * something new, and keeps both inside the root. The text is cleaned first, then resolved on disk
 * and compared by components, because a text without ".." can still lead out through a link. The
 * comparison is purely lexical, so the root handed in must be the canonical one that the root
 * resolvers return. The smaller helpers for previews, extensions and free names hold no state
 * either, and failures come back as message texts.
 */
#include "commands/editor/editor_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/files/file_read.h"
#include "storage/files/files.h"
#include "sync/working_tree/kept_local_files.h"
#include "utils/ascii.h"
#include "utils/home.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

struct RootFolder {
  std::string_view name;
  std::string_view folder;  // under the home folder; empty for the drafts folder
};
// An empty folder marks the root that is created on demand; the other three must already exist
// when they are resolved.
constexpr std::array<RootFolder, 4> kRoots{{
    {"claude", ".claude"},
    {"cursor", ".cursor"},
    {"codex", ".codex"},
    {"anonymous", ""},
}};

// Needs the whole path to exist. The error is the bare system text, so callers that want the path
// in the message put it in front.
Result<fs::path> canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return make_error(ec.message());
  return resolved;
}

// Opens a folder for use as the base of *at() calls; a link at the last
// component is not followed.
UniqueFd open_dir_nofollow(int base, const char* name) {
  return UniqueFd(::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// False also when nothing has the name or the stat fails, so a false answer does not prove that an
// ordinary entry is there.
bool is_link_at(int dir, const std::string& name) {
  struct stat info;
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// One way only: once a byte has been replaced, the text no longer opens the file it came from.
std::string path_text(const fs::path& path) { return lossy_utf8(path.native()); }

Result<fs::path> editor_home_dir() {
  auto home = home_dir();
  if (!home) return make_error(kHomeNotSetMessage);
  return home;
}

Result<fs::path> anonymous_drafts_dir() {
  auto home = editor_home_dir();
  if (!home) return home;
  return *home / ".penlore" / "editor-anonymous";
}

// Creation has to come first, since canonicalising a missing folder fails.
Result<fs::path> ensure_dir_canonical(const fs::path& dir) {
  if (auto created = create_dirs(dir); !created) {
    return make_error(fmt::format("{}: {}", path_text(dir), created.error()));
  }
  auto resolved = canonical_of(dir);
  if (!resolved) return make_error(fmt::format("{}: {}", path_text(dir), resolved.error()));
  return resolved;
}

Result<fs::path> resolve_anonymous_drafts_dir() {
  auto drafts = anonymous_drafts_dir();
  if (!drafts) return drafts;
  auto resolved = ensure_dir_canonical(*drafts);
  if (!resolved) return resolved;
  // The data directory is canonicalised on its own, so it may itself be a link. Equality is
  // refused as well: a drafts link to "." would otherwise make the whole data directory the drafts
  // root.
  auto data_dir = canonical_of(drafts->parent_path());
  if (!data_dir || !lies_under(*data_dir, *resolved) || *data_dir == *resolved) {
    return make_error(fmt::format("{}: {}", path_text(*drafts), kPathEscapesRootMessage));
  }
  return resolved;
}

Status refuse_hard_linked(int dir, const char* name, const fs::path& path) {
  struct stat info;
  // A failed stat passes here. The regular-file test matters because folders commonly have a link
  // count above one through their subfolders.
  if (::fstatat(dir, name, &info, 0) != 0 || !S_ISREG(info.st_mode) || info.st_nlink <= 1) return ok_status();
  // Reached only for a file with several names, so the drafts folder is not created as a side
  // effect of checking ordinary files. If it cannot be resolved, the file is refused.
  auto drafts = resolve_anonymous_drafts_dir();
  if (drafts && lies_under(*drafts, path) &&
      is_kept_link(drafts->parent_path(), rel_text_under(drafts->parent_path(), path), info)) {
    return ok_status();
  }
  return make_error(kHardLinkedMessage);
}

Result<fs::path> resolve_editor_root(std::string_view name) {
  const std::string_view wanted = trim(name);
  auto root = std::find_if(kRoots.begin(), kRoots.end(), [&](const RootFolder& r) { return r.name == wanted; });
  if (root == kRoots.end()) return make_error(kRootNameMessage);
  if (root->folder.empty()) return resolve_anonymous_drafts_dir();
  auto home = editor_home_dir();
  if (!home) return home;
  const fs::path joined = *home / root->folder;
  struct stat info;
  // This stat follows links, so ~/.claude may be a link to a folder elsewhere; its target then
  // becomes the root that later paths are compared with.
  if (::stat(joined.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return make_error(fmt::format(window_text("Directory does not exist: {}"), path_text(joined)));
  }
  auto resolved = canonical_of(joined);
  if (!resolved) return make_error(fmt::format("{}: {}", path_text(joined), resolved.error()));
  return resolved;
}

Result<std::string> normalize_editor_rel_path(std::string_view rel) {
  std::string text(trim(rel));
  if (text.empty()) return text;
  // Done before the checks, so that "\etc" and "a\..\b" are refused just like their forms with
  // '/'.
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.front() == '/') return make_error(kInvalidPathMessage);
  // Looks only at the first two characters, so a plain name such as "a:b" is refused too.
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return make_error(kInvalidPathMessage);
  // Only a leading "." is refused; the loop drops a later one, so "./a" fails while "a/./b" gives
  // "a/b".
  if (text == "." || text.starts_with("./")) return make_error(kInvalidPathMessage);
  std::string out;
  size_t start = 0;
  // Cuts at '/' and joins the kept segments again: "notes//a/" yields "notes", "", "a" and "",
  // which become "notes/a". A ".." is refused wherever it stands, even where it would stay inside
  // the root.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view segment(text.data() + start, end - start);
    if (segment == "..") return make_error(kInvalidPathMessage);
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    start = end + 1;
  }
  return out;
}

// Whole components are compared, so "/h/.cursor2" does not lie under "/h/.cursor". The form with
// both end iterators is needed because the path may be shorter than the root.
bool lies_under(const fs::path& root, const fs::path& path) {
  auto [root_end, unused] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end();
}

// Drops the leading components both paths share, without checking containment; callers test
// lies_under first. With root "/h/.cursor", "/h/.cursor/rules/a.mdc" gives "rules/a.mdc", and the
// root itself gives "".
std::string rel_text_under(const fs::path& root, const fs::path& path) {
  auto [root_end, rest] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  std::string out;
  for (; rest != path.end(); ++rest) {
    if (rest->empty()) continue;
    if (!out.empty()) out += '/';
    out += path_text(*rest);
  }
  return out;
}

Result<fs::path> resolve_existing_editor_path(const fs::path& root, std::string_view rel) {
  auto normalized = normalize_editor_rel_path(rel);
  if (!normalized) return normalized.err();
  auto resolved = canonical_of(normalized->empty() ? root : root / *normalized);
  if (!resolved) return resolved;
  // Tested after links are resolved, as a link inside the root may point anywhere.
  if (!lies_under(root, *resolved)) return make_error(kPathEscapesRootMessage);
  return resolved;
}

Result<NewEditorPath> resolve_new_editor_path(const fs::path& root, std::string_view rel) {
  auto normalized = normalize_editor_rel_path(rel);
  if (!normalized) return normalized.err();
  if (normalized->empty()) return make_error(kInvalidPathMessage);
  std::vector<std::string> segments;
  // The text is already normalised and not empty, so the parts are plain names and there is at
  // least one to take as the last component.
  for (const auto& part : fs::path(*normalized)) segments.push_back(part.string());
  NewEditorPath out;
  out.name = std::move(segments.back());
  segments.pop_back();

  // The deepest folder of the parent that exists now, links resolved, must
  // lie inside the root before anything is made below it.
  fs::path parent = root;
  size_t existing = 0;
  // For "a/b/c.md" with only "a" present, the segments are "a" and "b"; the loop stops with
  // existing at 1 and parent at the resolved "a".
  for (; existing < segments.size(); ++existing) {
    std::error_code ec;
    fs::path resolved = fs::canonical(parent / segments[existing], ec);
    // A dangling link ends the walk here too. Below, mkdirat then reports EEXIST for it, the open
    // refuses to follow it, and is_link_at turns that into the escape message.
    if (ec == std::errc::no_such_file_or_directory) break;
    if (ec) return make_error(ec.message());
    if (!lies_under(root, resolved)) return make_error(kPathEscapesRootMessage);
    parent = std::move(resolved);
  }
  UniqueFd dir = open_dir_nofollow(AT_FDCWD, parent.c_str());
  if (!dir.valid()) return make_error(os_error_text(errno));
  // The rest is made one folder at a time inside the folder just checked or
  // made; a link met on the way (one that dangles, or one put there since
  // the check) is never followed.
  for (size_t i = existing; i < segments.size(); ++i) {
    const std::string& segment = segments[i];
    // EEXIST is no failure yet: the open that follows decides whether the thing there is a real
    // folder.
    if (::mkdirat(dir.get(), segment.c_str(), 0777) != 0 && errno != EEXIST) {
      return make_error(os_error_text(errno));
    }
    UniqueFd child = open_dir_nofollow(dir.get(), segment.c_str());
    if (!child.valid()) {
      // Saved because the stat inside is_link_at may overwrite errno.
      const int error = errno;
      if (is_link_at(dir.get(), segment)) return make_error(kPathEscapesRootMessage);
      return make_error(os_error_text(error));
    }
    // The next folder is made relative to this descriptor, not by path, so a parent renamed or
    // replaced meanwhile does not redirect it.
    dir = std::move(child);
    parent /= segment;
  }

  // A link whose target cannot be resolved is refused, since there is nothing to compare with the
  // root. For an accepted one, path still names the link and link_target tells where a write would
  // land.
  if (is_link_at(dir.get(), out.name)) {
    std::error_code ec;
    fs::path target = fs::canonical(parent / out.name, ec);
    if (ec || !lies_under(root, target)) return make_error(kPathEscapesRootMessage);
    out.link_target = std::move(target);
  }
  out.path = parent / out.name;
  out.parent = std::move(dir);
  return out;
}

Result<std::string> read_preview_text(const fs::path& file) {
  auto read = read_regular_file(file, kPreviewLimitBytes);
  if (!read) return read.err();
  // Both sizes are divided as integers and so rounded down: a file of 9.9 MiB is reported as 9 MB.
  if (read->over_limit) {
    return make_error(fmt::format("File too large to preview ({} MB; max {} MB). Open in an external editor.",
                                  read->size / kMiB, kPreviewLimitBytes / kMiB));
  }
  if (is_valid_utf8(read->bytes)) return std::move(read->bytes);
  return lossy_utf8(read->bytes);
}

// "a.tar.gz" gives 5 and ".env" gives nothing. "a." gives 1, with no text after the dot, so
// callers must handle an empty extension.
std::optional<size_t> extension_dot(std::string_view name) {
  if (name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

bool is_editable_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  auto dot = extension_dot(name);
  if (!dot) return false;
  const std::string_view extension = std::string_view(name).substr(*dot + 1);
  if (extension.empty() || !is_valid_utf8(extension)) return false;
  const std::string lower = ascii_lower(extension);
  return lower == "md" || lower == "mdx" || lower == "mdc" || lower == "markdown" || lower == "txt";
}

// The prefixes end in '/', so "plans-old/a.md" matches none and the bare folder name "plans" does
// not either.
std::optional<std::string> sync_page_for_rel_path(std::string_view rel_path) {
  static constexpr std::pair<std::string_view, std::string_view> kPages[] = {
      {"notes/", "notes"},     {"conversations/", "conversations"}, {"clips/", "clipboard"},
      {"plans/", "plans"},     {"imports/", "imports"},
  };
  for (const auto& [prefix, page] : kPages) {
    if (rel_path.starts_with(prefix)) return std::string(page);
  }
  return std::nullopt;
}

// O_EXCL makes the test for a free name and the creation one step, so two callers cannot get the
// same file. Stem "a", suffix ".md" and last 3 try "a.md", "a-2.md" and "a-3.md"; an error other
// than a taken name ends the search.
Result<std::optional<NewFile>> create_first_free_file(int dir, std::string_view stem, std::string_view suffix,
                                                      int last) {
  for (int number = 1; number <= last; ++number) {
    std::string name = number == 1 ? fmt::format("{}{}", stem, suffix) : fmt::format("{}-{}{}", stem, number, suffix);
    UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.valid()) return std::optional<NewFile>(NewFile{std::move(fd), std::move(name)});
    if (errno != EEXIST) return make_error(os_error_text(errno));
  }
  return std::optional<NewFile>();
}

}  // namespace penlore
