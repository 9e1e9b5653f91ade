#include "storage/files/contained_path.h"

#include <fmt/format.h>
#include <optional>
#include <string>

#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "utils/window_text.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

// True when a component of `path` is a link whose target is missing: where
// it leads cannot be told, and creating through it would create that target.
bool has_dangling_link(const fs::path& path) {
  fs::path prefix;
  for (const fs::path& part : path) {
    prefix /= part;
    std::error_code ec;
    const fs::file_type own = fs::symlink_status(prefix, ec).type();
    if (own == fs::file_type::not_found || own == fs::file_type::none) return false;
    if (own == fs::file_type::symlink && !fs::exists(fs::status(prefix, ec))) return true;
  }
  return false;
}

// The part of `path` below `root`, both with every link resolved; none when
// either cannot be resolved (`ec` tells why) or `path` does not lie below
// `root`. The root itself gives an empty path.
std::optional<fs::path> resolved_below(const fs::path& root, const fs::path& path,
                                       std::error_code& ec) {
  ec.clear();
  if (has_dangling_link(path)) return std::nullopt;
  fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path real_path = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  auto root_it = real_root.begin();
  auto path_it = real_path.begin();
  for (; root_it != real_root.end(); ++root_it, ++path_it) {
    // weakly_canonical keeps a trailing separator as an empty last element.
    if (root_it->empty() && std::next(root_it) == real_root.end()) break;
    if (path_it == real_path.end() || *root_it != *path_it) return std::nullopt;
  }
  fs::path below;
  for (; path_it != real_path.end(); ++path_it) {
    if (!path_it->empty()) below /= *path_it;
  }
  return below;
}

// The repository's own files: anything in a ".git" folder (its
// configuration can make git run commands), the ignored bookkeeping folder
// ".metadata" (the access token), and the ignore file that keeps it out of
// the repository.
bool is_reserved(const fs::path& rel) {
  if (rel.empty()) return false;
  const fs::path& first = *rel.begin();
  if (first.native() == kMetadataFolder) return true;
  if (rel == ".gitignore") return true;
  for (const fs::path& part : rel) {
    if (part == ".git") return true;
  }
  return false;
}

}  // namespace

bool resolves_inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  auto below = resolved_below(root, path, ec);
  return below && !below->empty();
}

Result<fs::path> resolve_contained_path(const fs::path& root, std::string_view rel_path,
                                        PathUse use) {
  auto joined = join_data_path(root, rel_path);
  if (!joined) return joined;
  std::string normalized(rel_path);
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  // "a//b.md" or a trailing "/" names something other than what the page
  // showed; refuse rather than guess.
  if (normalized.find("//") != std::string::npos || normalized.back() == '/') {
    return make_error(
        fmt::format(window_text("Invalid path inside the data directory: {}"), normalized));
  }
  std::error_code ec;
  auto below = resolved_below(root, *joined, ec);
  // "File name too long" and the like say more than a refusal would.
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(ec.message());
  if (!below || below->empty()) {
    return make_error(
        fmt::format(window_text("Path must not leave the data directory: {}"), normalized));
  }
  // As written and as reached: a link inside the data directory may lead
  // into ".git" as well.
  if (use == PathUse::change &&
      (is_reserved(fs::path(normalized).lexically_normal()) || is_reserved(*below))) {
    return make_error(fmt::format(
        window_text("Path is reserved for the repository's own files: {}"), normalized));
  }
  return joined;
}

Result<fs::path> contained_write_path(const fs::path& root, std::string_view rel_path,
                                      CreateFolders create) {
  auto joined = resolve_contained_path(root, rel_path);
  if (!joined) return joined;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(*joined, ec);
  if (ec) return make_error(ec.message());
  if (create != CreateFolders::none) {
    const fs::path folder = create == CreateFolders::path ? real : real.parent_path();
    if (auto created = create_dirs(folder); !created) return created.err();
  }
  return real;
}

}  // namespace penlore
