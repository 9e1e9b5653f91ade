#include "commands/ai/config_mirror.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <re2/re2.h>

#include <cstdlib>
#include <system_error>

#include "commands/files/tree_walk.h"
#include "lib/json.h"
#include "secrets/redact.h"
#include "storage/index/document_fields.h"
#include "utils/folder_walk.h"
#include "utils/regular_file.h"
#include "utils/unicode.h"
#include "utils/unique_fd.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr const char* kProjectSubfolders[] = {"docs", "references", "specs"};

// Larger files are not mirrored: they are not instructions, and the mirror
// holds each file in memory once.
constexpr std::uint64_t kMaxMirroredBytes = 64u << 20;

// What is on the path itself, a link not followed.
fs::file_type own_type(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

bool is_plain_folder(const fs::path& path) { return own_type(path) == fs::file_type::directory; }

bool is_plain_file(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.symlink_status(ec).type() == fs::file_type::regular;
}

// Environment files hold credentials by convention.
bool is_env_file(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == ".env" || name.starts_with(".env.");
}

bool holds_private_key(std::string_view bytes) {
  static const RE2 kKeyBlock(R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----)");
  return RE2::PartialMatch(re2::StringPiece(bytes.data(), bytes.size()), kKeyBlock);
}

// The mirror's side in the data directory: every folder below `root` is
// opened one component at a time without following a link, and files are
// written with O_NOFOLLOW. The data directory is a clone of a remote, so a
// link in it is outside input: writing through one could reach any file of
// the user's, and a link where a folder or file should be stops that copy.
class MirrorWriter {
 public:
  explicit MirrorWriter(const fs::path& root)
      : root_(root), root_fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

  // Opens the folder `dest` (below the root), creating what is missing.
  UniqueFd folder(const fs::path& dest) const {
    if (!root_fd_.valid()) return UniqueFd();
    UniqueFd dir(::dup(root_fd_.get()));
    for (const fs::path& part : dest.lexically_relative(root_)) {
      const std::string name = part.string();
      if (name.empty() || name == "." || name == "..") return UniqueFd();
      (void)::mkdirat(dir.get(), name.c_str(), 0777);
      UniqueFd next(
          ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) return UniqueFd();
      dir = std::move(next);
    }
    return dir;
  }

  void make_folder(const fs::path& dest) const { (void)folder(dest); }

  void write(const fs::path& target, std::string_view bytes) const {
    UniqueFd dir = folder(target.parent_path());
    if (!dir.valid()) return;
    (void)overwrite_regular_file(dir.get(), target.filename().c_str(), bytes, O_NOFOLLOW);
  }

  // Copies the file `from` (never a link, an environment file or one that
  // holds a private key) over `to`.
  void copy(const fs::path& from, const fs::path& to) const {
    if (own_type(from) != fs::file_type::regular || is_env_file(from)) return;
    auto read = read_regular_file(from, kMaxMirroredBytes);
    if (!read || read->over_limit || holds_private_key(read->bytes)) return;
    write(to, read->bytes);
  }

 private:
  fs::path root_;
  UniqueFd root_fd_;
};

// Every "md" file below `source` to the same relative path under `dest`.
void copy_md_tree(const MirrorWriter& out, const fs::path& source, const fs::path& dest) {
  if (!is_plain_folder(source)) return;
  walk_folder(source.native(), [&](const FolderEntry& entry) {
    if (entry.kind == EntryKind::file && is_markdown_name(entry.path)) {
      const fs::path path(entry.path);
      out.copy(path, dest / path.lexically_relative(source));
    }
    return WalkStep::go_on;
  });
}

// Every file below `source`, recursively; links are passed over.
void copy_dir_all(const MirrorWriter& out, const fs::path& source, const fs::path& dest) {
  if (!is_plain_folder(source)) return;
  out.make_folder(dest);
  walk_folder(source.native(), [&](const FolderEntry& entry) {
    const fs::path path(entry.path);
    const fs::path target = dest / path.lexically_relative(source);
    if (entry.kind == EntryKind::folder) {
      out.make_folder(target);
    } else if (entry.kind == EntryKind::file) {
      out.copy(path, target);
    }
    return WalkStep::go_on;
  });
}

// The "md" files directly in `source` (except one named `excluded`) into
// `dest`, which is created even when nothing qualifies.
void copy_top_level_md(const MirrorWriter& out, const fs::path& source, const fs::path& dest,
                       std::optional<std::string_view> excluded) {
  if (!is_plain_folder(source)) return;
  out.make_folder(dest);
  list_folder(source, [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (is_plain_file(entry) && is_markdown_name(entry.path().native()) && is_valid_utf8(name) &&
        !(excluded && name == *excluded)) {
      out.copy(entry.path(), dest / name);
    }
  });
}

// For each folder in `source`: its docs, references and specs folders.
void copy_project_docs(const MirrorWriter& out, const fs::path& source, const fs::path& dest) {
  if (!is_plain_folder(source)) return;
  list_folder(source, [&](const fs::directory_entry& entry) {
    if (!is_plain_folder(entry.path())) return;
    for (const char* sub : kProjectSubfolders) {
      copy_md_tree(out, entry.path() / sub, dest / entry.path().filename() / sub);
    }
  });
}

// A command-line flag whose next argument (or `=` value) is a credential:
// --token, --api-key, --apiKey, --client-secret, --password, --auth, -k ...
bool is_secret_flag(std::string_view arg) {
  const size_t start = arg.find_first_not_of('-');
  if (start == 0 || start == std::string_view::npos) return false;
  const std::string name = to_lower(arg.substr(start));
  for (const char* word : {"token", "secret", "password", "passwd", "apikey", "api-key", "api_key",
                           "credential", "auth", "bearer"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return name == "key" || name.ends_with("-key") || name.ends_with("_key") || name == "pat";
}

// Masks one "args" array: the value after a secret flag, the value of a
// secret `--flag=value`, and credentials in any text.
void mask_args(Json& args) {
  bool next_is_secret = false;
  for (auto& arg : args) {
    if (!arg.is_string()) {
      next_is_secret = false;
      continue;
    }
    const std::string text = arg.get<std::string>();
    if (next_is_secret) {
      arg = kMaskedSecret;
      next_is_secret = false;
      continue;
    }
    const size_t equals = text.find('=');
    if (text.starts_with("-") && equals != std::string::npos &&
        is_secret_flag(std::string_view(text).substr(0, equals))) {
      arg = text.substr(0, equals + 1) + kMaskedSecret;
    } else {
      next_is_secret = is_secret_flag(text);
      arg = redact_secrets(text);
    }
  }
}

void mask_secrets_in(Json& value) {
  if (value.is_object()) {
    for (auto& [key, child] : value.items()) {
      if ((key == "env" || key == "headers") && child.is_object()) {
        for (auto& [name, secret] : child.items()) secret = kMaskedSecret;
      } else if (key == "args" && child.is_array()) {
        mask_args(child);
      } else {
        mask_secrets_in(child);
      }
    }
  } else if (value.is_array()) {
    for (auto& child : value) mask_secrets_in(child);
  } else if (value.is_string()) {
    // Server addresses may carry a user and password or a token.
    value = redact_secrets(value.get<std::string>());
  }
}

void copy_masked_mcp(const MirrorWriter& out, const fs::path& from, const fs::path& to) {
  if (own_type(from) != fs::file_type::regular) return;
  auto read = read_regular_file(from, kMaxMirroredBytes);
  if (!read || read->over_limit) return;
  auto masked = mask_mcp_secrets(read->bytes);
  if (!masked) return;
  out.write(to, *masked);
}

// The assistant's folder in the home folder and the mirror's folder in the
// data directory, which is created; nothing without a home folder or when the
// assistant's folder does not exist (then no mirror folder appears either).
std::optional<std::pair<fs::path, fs::path>> mirror_folders(const fs::path& root,
                                                            const char* assistant_folder,
                                                            const char* mirror_folder) {
  auto home = assistant_home_from_env();
  if (!home || !is_folder(*home / assistant_folder)) return std::nullopt;
  return std::make_pair(*home / assistant_folder, root / mirror_folder);
}

}  // namespace

std::optional<fs::path> assistant_home_from_env() {
  const char* home = std::getenv("HOME");
  if (!home || !is_valid_utf8(home) || !fs::path(home).is_absolute()) return std::nullopt;
  return fs::path(home);
}

std::optional<std::string> mask_mcp_secrets(std::string_view json_text) {
  auto value = Json::parse(json_text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  mask_secrets_in(value);
  return value.dump(2) + "\n";
}

void mirror_claude_config(const fs::path& root) {
  auto folders = mirror_folders(root, ".claude", "claude-config");
  if (!folders) return;
  const auto& [claude, dest] = *folders;
  const MirrorWriter out(root);
  out.make_folder(dest);

  out.copy(claude / "CLAUDE.md", dest / "CLAUDE.md");
  copy_md_tree(out, claude / "memory", dest / "memory");
  copy_dir_all(out, claude / "skills", dest / "skills");
  copy_top_level_md(out, claude, dest / "root-docs", "CLAUDE.md");

  const fs::path projects = claude / "projects";
  if (is_plain_folder(projects)) {
    list_folder(projects, [&](const fs::directory_entry& entry) {
      if (!is_plain_folder(entry.path())) return;
      copy_md_tree(out, entry.path() / "memory",
                   dest / "projects" / entry.path().filename() / "memory");
    });
  }
  copy_project_docs(out, projects, dest / "projects");
}

void mirror_cursor_config(const fs::path& root) {
  auto folders = mirror_folders(root, ".cursor", "cursor-config");
  if (!folders) return;
  const auto& [cursor, dest] = *folders;
  const MirrorWriter out(root);
  out.make_folder(dest);

  const fs::path rules = cursor / "rules";
  if (is_plain_folder(rules)) {
    out.make_folder(dest / "rules");
    list_folder(rules, [&](const fs::directory_entry& entry) {
      if (has_extension(entry.path(), "mdc") && is_plain_file(entry)) {
        out.copy(entry.path(), dest / "rules" / entry.path().filename());
      }
    });
  }
  copy_dir_all(out, cursor / "skills", dest / "skills");
  copy_top_level_md(out, cursor, dest / "root-docs", std::nullopt);
  copy_project_docs(out, cursor / "projects", dest / "projects");
  copy_masked_mcp(out, cursor / "mcp.json", dest / "mcp.json");
}

}  // namespace penlore
