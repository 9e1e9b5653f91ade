#include "commands/app/unsaved_edits.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "commands/command_rows.h"
#include "commands/notes/notes_mutations.h"
#include "lib/record_reader.h"
#include "platform/desktop_services.h"
#include "storage/files/data_file_read.h"
#include "storage/files/data_layout.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(KeptEdit, file_path, absolute_path, content, start_content, set_aside,
                    set_aside_path, size, saved)
PENLORE_JSON_RECORD(KeptEdits, edits, notices)

namespace {

constexpr const char* kFileName = "unsaved_edits.json";
constexpr const char* kSetAsideFolder = "unsaved_edits";
// A store that cannot be read moves aside under the first free one of these.
constexpr const char* kAsideStem = "unsaved_edits-unreadable";
constexpr const char* kAsideSuffix = ".json";
constexpr int kAsideNames = 1000;
// Owner only: the files hold the user's text.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
// Far above any set of editors' texts (each at most a readable note, twice).
constexpr std::uint64_t kStoreLimit = 1ull << 30;
// Where a set-aside edit of a file outside the repository is saved as a note.
constexpr std::string_view kOutsideNotesFolder = "notes/manual";

// Stored under the names the page sends them by, and read back with the
// same reader.
Json stored(const UnsavedEdit& edit) {
  Json record{{"filePath", edit.file_path},
              {"content", edit.content},
              {"startContent", edit.start_content}};
  if (edit.set_aside) record["setAside"] = *edit.set_aside;
  return record;
}

std::string absolute_of(const fs::path& root, const std::string& file_path) {
  const fs::path path(file_path);
  return (path.is_absolute() ? path : root / path).lexically_normal().string();
}

// A name of the store's folder: one plain component.
bool is_set_aside_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<fs::path> set_aside_file(const fs::path& root, std::string_view name) {
  if (!is_set_aside_name(name)) return make_error(fmt::format("Not a set-aside edit: {}", name));
  return set_aside_edits_folder(root) / std::string(name);
}

// Writes `content` at `path`, replacing whatever entry stands there (a link
// is replaced, not followed), owner only, durable once this returns.
Status replace_entry(const fs::path& path, std::string_view content) {
  PendingFlush flush;
  if (Status written = flush.replace_entry(path, content, kFileMode); !written) return written;
  return flush.flush();
}

// The target of the link at `path`, when a link stands there.
std::optional<std::string> link_target(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  std::error_code ec;
  const fs::path target = fs::read_symlink(path, ec);
  return ec ? std::string("?") : target.string();
}

std::string link_notice(const fs::path& file, const std::string& target) {
  return fmt::format(
      "{} was a link to {}: Penlore keeps its unsaved edits in a file of its own there from now "
      "on, and {} was left as it is.",
      file.string(), target, target);
}

// The store's records, or why the file holds none.
Result<std::vector<UnsavedEdit>> read_store(const fs::path& file) {
  auto read = read_regular_file(file, kStoreLimit);
  if (!read) return read.err();
  if (read->over_limit) return make_error(file_too_large_message(read->size, kStoreLimit));
  const Json document = Json::parse(read->bytes, nullptr, false);
  const auto edits = document.is_object() ? document.find("edits") : document.end();
  if (document.is_discarded() || !document.is_object() || edits == document.end()) {
    return make_error("it holds no kept edits");
  }
  return ValueReader<std::vector<UnsavedEdit>>::read(*edits);
}

// Moves the store aside under the first free name beside it, whatever it
// is (a cut file, a folder); the new path.
Result<fs::path> move_aside(const fs::path& file) {
  for (int n = 1; n <= kAsideNames; ++n) {
    const std::string name = n == 1 ? fmt::format("{}{}", kAsideStem, kAsideSuffix)
                                    : fmt::format("{}-{}{}", kAsideStem, n, kAsideSuffix);
    const fs::path aside = file.parent_path() / name;
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return aside;
    if (errno != EEXIST) return make_error(os_error_text(errno));
  }
  return make_error(fmt::format("no free name for {}", file.filename().string()));
}

// Whether the file at `path` holds exactly `text` (a set-aside edit's text
// is read from its file).
bool holds_text(const fs::path& path, std::string_view text) {
  auto read = read_regular_file(path, text.size());
  return read && !read->over_limit && read->bytes == text;
}

Status write_set_aside(const fs::path& root, const std::string& name, std::string_view text) {
  const fs::path folder = set_aside_edits_folder(root);
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    return make_error(fmt::format("{}: {}", folder.string(), os_error_text(errno)));
  }
  return replace_entry(folder / name, text);
}

// A name for the set-aside text of `file_path`, free in the store's folder
// and among `taken`: the file's own name, so that another program shows it
// under that name, numbered when needed.
std::string set_aside_name(const fs::path& root, const std::string& file_path,
                           const std::set<std::string>& taken) {
  std::string name = fs::path(file_path).filename().string();
  if (!is_set_aside_name(name)) name = "edit.md";
  const fs::path folder = set_aside_edits_folder(root);
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string candidate = name;
  std::error_code ec;
  for (int n = 2; taken.contains(candidate) ||
                  fs::symlink_status(folder / candidate, ec).type() != fs::file_type::not_found;
       ++n) {
    candidate = fmt::format("{}-{}{}", stem, n, suffix);
  }
  return candidate;
}

}  // namespace

Result<UnsavedEdit> ValueReader<UnsavedEdit>::read(const Json& value) {
  UnsavedEdit r;
  return read_record(value, "UnsavedEdit",
                     {field("filePath", Presence::required, r.file_path),
                      field("content", Presence::required, r.content),
                      field("startContent", Presence::defaulted, r.start_content),
                      field("setAside", Presence::optional, r.set_aside)},
                     std::move(r));
}

Result<std::vector<UnsavedEdit>> ValueReader<std::vector<UnsavedEdit>>::read(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<UnsavedEdit> edits;
  edits.reserve(value.size());
  for (const Json& item : value) {
    auto edit = ValueReader<UnsavedEdit>::read(item);
    if (!edit) return edit.err();
    if (edit->set_aside && !is_set_aside_name(*edit->set_aside)) {
      return make_error(fmt::format("invalid set-aside edit `{}`", *edit->set_aside));
    }
    edits.push_back(std::move(*edit));
  }
  return edits;
}

fs::path unsaved_edits_path(const fs::path& root) { return root / kMetadataFolder / kFileName; }

fs::path set_aside_edits_folder(const fs::path& root) {
  return root / kMetadataFolder / kSetAsideFolder;
}

Result<std::vector<std::string>> keep_unsaved_edits(const fs::path& root,
                                                    const std::vector<UnsavedEdit>& edits) {
  const fs::path file = unsaved_edits_path(root);
  std::vector<std::string> notices;
  if (auto target = link_target(file)) {
    notices.push_back(link_notice(file, *target));
    spdlog::warn("{}", notices.back());
  }
  if (edits.empty()) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      return make_error(fmt::format("Cannot remove {}: {}", file.string(), os_error_text(errno)));
    }
  } else {
    Json list = Json::array();
    for (const UnsavedEdit& edit : edits) list.push_back(stored(edit));
    if (Status written = replace_entry(file, json_text(Json{{"edits", list}})); !written) {
      return make_error(fmt::format("{}: {}", file.string(), written.error()));
    }
  }
  return notices;
}

Result<KeptEdits> kept_unsaved_edits(const fs::path& root, std::uint64_t largest) {
  const fs::path file = unsaved_edits_path(root);
  KeptEdits kept;
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return kept;
    return make_error(fmt::format("{}: {}", file.string(), os_error_text(errno)));
  }
  const auto target = link_target(file);
  auto records = read_store(file);
  if (!records) {
    std::string notice;
    if (target) {
      // What the link leads to is not the store's: only the link goes.
      if (::unlink(file.c_str()) != 0)
        return make_error(fmt::format("{}: {}", file.string(), os_error_text(errno)));
      notice = fmt::format(
          "{} was a link to {}, which holds no kept edits ({}): the link was removed and {} left "
          "as it is.",
          file.string(), *target, records.error(), *target);
    } else {
      auto aside = move_aside(file);
      if (!aside) {
        return make_error(fmt::format(
            "The unsaved edits kept when Penlore last ended cannot be read from {} ({}), nor "
            "moved aside ({}): the file was left as it is.",
            file.string(), records.error(), aside.error()));
      }
      notice = fmt::format(
          "The unsaved edits kept when Penlore last ended could not be read from {} ({}): the file "
          "was moved to {} and is kept there.",
          file.string(), records.error(), aside->string());
      std::error_code ec;
      if (!fs::is_empty(set_aside_edits_folder(root), ec) && !ec) {
        notice += fmt::format(" The texts set aside beside it stay in {}.",
                              set_aside_edits_folder(root).string());
      }
    }
    spdlog::warn("{}", notice);
    kept.notices.push_back(std::move(notice));
    return kept;
  }

  bool rewrite = target.has_value();
  std::set<std::string> taken;
  for (const UnsavedEdit& edit : *records) {
    if (edit.set_aside) taken.insert(*edit.set_aside);
  }
  std::vector<UnsavedEdit> readable;
  for (UnsavedEdit& edit : *records) {
    KeptEdit out{
        edit.file_path, absolute_of(root, edit.file_path), "", "", std::nullopt, std::nullopt, 0,
        false};
    if (!edit.set_aside && edit.content.size() > largest) {
      // Too large for the page: its text goes to a file of its own, which
      // the store names from now on (a second read finds it there).
      const std::string name = set_aside_name(root, edit.file_path, taken);
      if (Status written = write_set_aside(root, name, edit.content); !written)
        return written.err();
      taken.insert(name);
      edit.set_aside = name;
      edit.content.clear();
      edit.start_content.clear();
      rewrite = true;
    }
    if (edit.set_aside) {
      auto path = set_aside_file(root, *edit.set_aside);
      if (!path) return path.err();
      struct stat aside {};
      if (::stat(path->c_str(), &aside) != 0) {
        // Its text is not there to offer: the record goes, and the user is told.
        kept.notices.push_back(fmt::format("The unsaved edit of {} kept in {} cannot be read: {}.",
                                           edit.file_path, path->string(), os_error_text(errno)));
        spdlog::warn("{}", kept.notices.back());
        rewrite = true;
        continue;
      }
      out.size = static_cast<std::uint64_t>(aside.st_size);
      struct stat now {};
      if (::stat(out.absolute_path.c_str(), &now) == 0 && now.st_size == aside.st_size) {
        auto text = read_regular_file(*path, out.size);
        out.saved = text && !text->over_limit && holds_text(out.absolute_path, text->bytes);
      }
      out.set_aside = edit.set_aside;
      out.set_aside_path = path->string();
    } else {
      out.size = edit.content.size();
      out.saved = holds_text(out.absolute_path, edit.content);
      out.content = edit.content;
      out.start_content = edit.start_content;
    }
    kept.edits.push_back(std::move(out));
    readable.push_back(std::move(edit));
  }
  // The store as it stands now: a file of its own, naming the texts set aside.
  if (rewrite) {
    auto written = keep_unsaved_edits(root, readable);
    if (!written) return written.err();
    kept.notices.insert(kept.notices.end(), written->begin(), written->end());
  }
  return kept;
}

Status open_set_aside_edit(const fs::path& root, const std::string& name) {
  auto path = set_aside_file(root, name);
  if (!path) return path.err();
  Opener* opener = desktop_services().opener;
  if (!opener) return make_error("Opening files with another program is not available");
  return opener->open_path(path->string());
}

Result<NoteResult> save_set_aside_edit(const fs::path& root, const std::string& name,
                                       const std::string& file_path) {
  auto path = set_aside_file(root, name);
  if (!path) return path.err();
  auto text = read_regular_file(*path, kDataFileLimit);
  if (!text) return make_error(fmt::format("{}: {}", path->string(), text.error()));
  if (text->over_limit) return make_error(file_too_large_message(text->size, kDataFileLimit));
  const std::string beside =
      fs::path(file_path).is_absolute()
          ? fmt::format("{}/{}", kOutsideNotesFolder, fs::path(file_path).filename().string())
          : file_path;
  auto saved = restore_note(root, beside, text->bytes, true);
  if (!saved) return saved;
  // Its text is the note's now.
  if (Status dropped = drop_set_aside_edit(root, name); !dropped) {
    spdlog::warn("{}", dropped.error());
  }
  return saved;
}

Status drop_set_aside_edit(const fs::path& root, const std::string& name) {
  auto path = set_aside_file(root, name);
  if (!path) return path.err();
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return make_error(fmt::format("Cannot remove {}: {}", path->string(), os_error_text(errno)));
  }
  return ok_status();
}

void register_unsaved_edit_commands(CommandTable& table) {
  table.add({
      quick_command("keep_unsaved_edits", keep_unsaved_edits, injected_data_dir(),
                    arg<std::vector<UnsavedEdit>>("edits")),
      // The read may set a large text aside, and the save reads one: both
      // off the window's thread. The page waits for the read before it
      // writes its first set.
      long_command("kept_unsaved_edits", kept_unsaved_edits, injected_data_dir(),
                   arg<std::uint64_t>("largest")),
      quick_command("open_set_aside_edit", open_set_aside_edit, injected_data_dir(),
                    arg<std::string>("name")),
      long_command("save_set_aside_edit", save_set_aside_edit, injected_data_dir(),
                   arg<std::string>("name"), arg<std::string>("filePath")),
      quick_command("drop_set_aside_edit", drop_set_aside_edit, injected_data_dir(),
                    arg<std::string>("name")),
  });
}

}  // namespace penlore
