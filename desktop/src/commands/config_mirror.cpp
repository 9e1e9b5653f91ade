/*
 * Copies chosen files from an assistant's folder to a mirror folder below the data root. Each
 * mirror function first gets the two paths from mirror_folders and stops when there are none, then
 * hands every subfolder to the copy helper that suits it. The copy helpers check their source
 * folder themselves, so callers pass folders that may not exist. File-system errors end in local
 * error codes, which lets a run go on after a failed copy. MCP settings take another path: they
 * are parsed, masked and written out anew.
 */
#include "commands/config_mirror.h"

#include <cstdlib>
#include <system_error>

#include <nlohmann/json.hpp>

#include "commands/tree_walk.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr const char* kProjectSubfolders[] = {"docs", "references", "specs"};

void make_dirs(const fs::path& dir) {
  // An existing folder is no error here, and missing parents are created too. A real failure shows
  // only in that the copies into the folder fail as well.
  std::error_code ec;
  fs::create_directories(dir, ec);
}

// Copies the bytes of `from` (links followed) over `to`.
void copy_file_over(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_regular_followed(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Under an "env" or "headers" object each value is replaced whole, even a nested object, while the
// names stay: {"env":{"KEY":"abc"}} becomes {"env":{"KEY":"***"}}. Everything else is searched to
// any depth, arrays included.
void mask_secrets_in(nlohmann::ordered_json& value) {
  if (value.is_object()) {
    for (auto& [key, child] : value.items()) {
      if ((key == "env" || key == "headers") && child.is_object()) {
        for (auto& [name, secret] : child.items()) secret = kMaskedSecret;
      } else {
        mask_secrets_in(child);
      }
    }
  } else if (value.is_array()) {
    for (auto& child : value) mask_secrets_in(child);
  }
}

// Nothing is written when the file cannot be read or parsed, so a copy from an earlier run stays
// as it was.
void copy_masked_mcp(const fs::path& from, const fs::path& to) {
  auto text = read_file_bytes(from);
  if (!text) return;
  auto masked = mask_mcp_secrets(*text);
  if (!masked) return;
  (void)write_whole_file(to, *masked);
}

// The assistant's folder in the home folder and the mirror's folder in the
// data directory, which is created; nothing without a home folder or when the
// assistant's folder does not exist (then no mirror folder appears either).
std::optional<std::pair<fs::path, fs::path>> mirror_folders(const fs::path& root,
                                                            const char* assistant_folder,
                                                            const char* mirror_folder) {
  auto home = assistant_home_from_env();
  if (!home || !is_folder(*home / assistant_folder)) return std::nullopt;
  make_dirs(root / mirror_folder);
  return std::make_pair(*home / assistant_folder, root / mirror_folder);
}

}  // namespace

std::optional<fs::path> assistant_home_from_env() {
  const char* home = std::getenv("HOME");
  if (!home || !is_valid_utf8(home) || !fs::path(home).is_absolute()) return std::nullopt;
  return fs::path(home);
}

std::optional<std::string> mask_mcp_secrets(std::string_view json_text) {
  // With exceptions turned off, bad text gives a discarded value instead of a throw. The ordered
  // type keeps the keys in the order of the source.
  auto value = nlohmann::ordered_json::parse(json_text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  mask_secrets_in(value);
  return value.dump(2) + "\n";
}

void copy_md_tree(const fs::path& source, const fs::path& dest) {
  if (!is_folder(source)) return;
  walk_tree(source, [&](const fs::directory_entry& entry) {
    if (has_extension(entry.path(), "md") && is_regular_file_followed(entry)) {
      // The relative path is worked out from the path text alone, without resolving links. With
      // source "memory", the entry "memory/a/b.md" goes to "a/b.md" under dest.
      const fs::path target = dest / entry.path().lexically_relative(source);
      // Parents are made for each file that qualifies, so a folder without such files gets no
      // counterpart in the mirror.
      make_dirs(target.parent_path());
      copy_file_over(entry.path(), target);
    }
    return true;
  });
}

void copy_dir_all(const fs::path& source, const fs::path& dest) {
  if (!is_folder(source)) return;
  // Made before the listing, so empty folders are mirrored too, unlike in copy_md_tree.
  make_dirs(dest);
  list_folder(source, [&](const fs::directory_entry& entry) {
    std::error_code ec;
    // The status of the entry itself, not of a link's target: only real folders reach the
    // recursive call. An entry whose status cannot be read is left out.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return;
    const fs::path target = dest / entry.path().filename();
    if (fs::is_directory(status)) {
      copy_dir_all(entry.path(), target);
    } else if (is_regular_file_followed(entry)) {
      // A link to a file is copied as the file's bytes; a link to a folder
      // is not entered, so a cycle of links cannot recurse.
      copy_file_over(entry.path(), target);
    }
  });
}

void copy_top_level_md(const fs::path& source, const fs::path& dest,
                       std::optional<std::string_view> excluded) {
  if (!is_folder(source)) return;
  make_dirs(dest);
  list_folder(source, [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (is_regular_file_followed(entry) && has_extension(entry.path(), "md") &&
        is_valid_utf8(name) && !(excluded && name == *excluded)) {
      copy_file_over(entry.path(), dest / name);
    }
  });
}

// A file "app/docs/x.md" below source ends up as "app/docs/x.md" below dest. Plain files among the
// entries drop out because no folder can lie under them.
void copy_project_docs(const fs::path& source, const fs::path& dest) {
  if (!is_folder(source)) return;
  list_folder(source, [&](const fs::directory_entry& entry) {
    for (const char* sub : kProjectSubfolders) {
      const fs::path folder = entry.path() / sub;
      if (is_folder(folder)) copy_md_tree(folder, dest / entry.path().filename() / sub);
    }
  });
}

void mirror_claude_config(const fs::path& root) {
  auto folders = mirror_folders(root, ".claude", "claude-config");
  if (!folders) return;
  const auto& [claude, dest] = *folders;

  if (path_exists(claude / "CLAUDE.md")) copy_file_over(claude / "CLAUDE.md", dest / "CLAUDE.md");
  copy_md_tree(claude / "memory", dest / "memory");
  copy_dir_all(claude / "skills", dest / "skills");
  // CLAUDE.md is excluded because it already has its place at the top of the mirror.
  copy_top_level_md(claude, dest / "root-docs", "CLAUDE.md");

  const fs::path projects = claude / "projects";
  list_folder(projects, [&](const fs::directory_entry& entry) {
    copy_md_tree(entry.path() / "memory", dest / "projects" / entry.path().filename() / "memory");
  });
  // Shares the destination with the memory copies above, but writes to other subfolders of each
  // project, so neither overwrites the other.
  copy_project_docs(projects, dest / "projects");
}

void mirror_cursor_config(const fs::path& root) {
  auto folders = mirror_folders(root, ".cursor", "cursor-config");
  if (!folders) return;
  const auto& [cursor, dest] = *folders;

  const fs::path rules = cursor / "rules";
  // Takes only the "mdc" files directly in the folder, and creates the mirror's rules folder only
  // when the source has one.
  if (is_folder(rules)) {
    make_dirs(dest / "rules");
    list_folder(rules, [&](const fs::directory_entry& entry) {
      if (has_extension(entry.path(), "mdc") && is_regular_file_followed(entry)) {
        copy_file_over(entry.path(), dest / "rules" / entry.path().filename());
      }
    });
  }
  copy_dir_all(cursor / "skills", dest / "skills");
  copy_top_level_md(cursor, dest / "root-docs", std::nullopt);
  copy_project_docs(cursor / "projects", dest / "projects");
  // Must go through the masking copy, never copy_file_over, which would put the plain values into
  // the mirror.
  if (is_regular_followed(cursor / "mcp.json")) copy_masked_mcp(cursor / "mcp.json", dest / "mcp.json");
}

}  // namespace penlore
