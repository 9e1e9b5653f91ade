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
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "commands/command_rows.h"
#include "commands/notes/note_changes.h"
#include "commands/notes/notes_mutations.h"
#include "lib/record_reader.h"
#include "platform/desktop_services.h"
#include "storage/files/data_file_read.h"
#include "storage/files/data_layout.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unique_fd.h"

namespace penlore {

namespace fs = std::filesystem;

PENLORE_JSON_RECORD(KeptEdit, file_path, absolute_path, content, start_content, set_aside,
                    set_aside_path, size, saved, new_note_beside)
PENLORE_JSON_RECORD(KeptEditsNotice, kind, file, target, aside, reason, detail, kept, set_aside,
                    texts, edit)
PENLORE_JSON_RECORD(KeptEdits, edits, notices)

namespace {

// A store that cannot be read moves aside under the first free one of the
// names its stem, a number and this make.
constexpr const char* kAsideSuffix = ".json";
constexpr int kAsideNames = 1000;
// Owner only: the files hold the user's text.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
// Far above any set of editors' texts (each at most a readable note, twice).
constexpr std::uint64_t kStoreLimit = 1ull << 30;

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

// A path of the data directory as the user is told it: from the data directory.
std::string named(const fs::path& root, const fs::path& path) {
  return path.lexically_relative(root).string();
}

// Why a store's file holds no kept edits (see KeptEditsNotice::reason).
struct StoreFault {
  std::string reason;
  std::string detail;
};

// Builds a JSON document and notes where its text stops being JSON.
class StoreParser : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit StoreParser(Json& root) : json_sax_dom_parser(root, false) {}
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception&) {
    stopped_at_ = position;
    return false;
  }
  std::size_t stopped_at() const { return stopped_at_; }

 private:
  std::size_t stopped_at_ = 0;
};

// What the store's file holds: the edits that can be read, and each one
// that cannot as it stands in the file, with why; or why it holds none.
struct StoreContent {
  std::optional<StoreFault> fault;
  std::vector<UnsavedEdit> edits;
  Json unreadable = Json::array();
  std::vector<std::string> faults;
};

StoreContent read_store(const fs::path& file) {
  StoreContent out;
  auto read = read_regular_file(file, kStoreLimit);
  if (!read) {
    out.fault = StoreFault{"unreadable", read.error()};
    return out;
  }
  if (read->over_limit) {
    out.fault = StoreFault{"too_large", file_too_large_message(read->size, kStoreLimit)};
    return out;
  }
  const std::string& text = read->bytes;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    out.fault = StoreFault{"empty", ""};
    return out;
  }
  Json document;
  StoreParser parser(document);
  if (!Json::sax_parse(text.begin(), text.end(), &parser)) {
    // The reader ran out of text before the value ended: the file was cut.
    out.fault = StoreFault{parser.stopped_at() > text.size() ? "cut_short" : "not_json", ""};
    return out;
  }
  const auto edits = document.is_object() ? document.find("edits") : document.end();
  if (edits == document.end() || !edits->is_array()) {
    out.fault = StoreFault{"no_edit_list", ""};
    return out;
  }
  std::size_t n = 0;
  for (const Json& item : *edits) {
    ++n;
    auto edit = ValueReader<UnsavedEdit>::read(item);
    if (!edit) {
      out.unreadable.push_back(item);
      out.faults.push_back(fmt::format("edit {}: {}", n, edit.error()));
      continue;
    }
    out.edits.push_back(std::move(*edit));
  }
  return out;
}

// The free names beside the store for what cannot be read, in the order tried.
fs::path aside_path(const fs::path& file, int n) {
  constexpr std::string_view stem = metadata_name(MetadataFile::unsaved_edits_unreadable);
  return file.parent_path() / (n == 1 ? fmt::format("{}{}", stem, kAsideSuffix)
                                      : fmt::format("{}-{}{}", stem, n, kAsideSuffix));
}

Error no_free_aside_name(const fs::path& file) {
  return make_error(fmt::format("no free name for {}", file.filename().string()));
}

// Moves the store aside under the first free name beside it, whatever it
// is (a cut file, a folder); the new path.
Result<fs::path> move_aside(const fs::path& file) {
  for (int n = 1; n <= kAsideNames; ++n) {
    const fs::path aside = aside_path(file, n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return aside;
    if (errno != EEXIST) return make_error(os_error_text(errno));
  }
  return no_free_aside_name(file);
}

// Writes `text` under the first free name beside the store, as the store
// itself is written (owner only, on the disk once this returns); the path.
Result<fs::path> write_aside(const fs::path& file, std::string_view text) {
  for (int n = 1; n <= kAsideNames; ++n) {
    const fs::path aside = aside_path(file, n);
    UniqueFd taken(
        ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!taken.valid()) {
      if (errno == EEXIST) continue;
      return make_error(os_error_text(errno));
    }
    taken.reset();
    // The name is this run's now: the text replaces the empty file whole.
    if (Status written = replace_entry(aside, text); !written) {
      ::unlink(aside.c_str());
      return written.err();
    }
    return aside;
  }
  return no_free_aside_name(file);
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
  auto edit = read_record(value, "UnsavedEdit",
                          {field("filePath", Presence::required, r.file_path),
                           field("content", Presence::required, r.content),
                           field("startContent", Presence::defaulted, r.start_content),
                           field("setAside", Presence::optional, r.set_aside)},
                          std::move(r));
  if (edit && edit->set_aside && !is_set_aside_name(*edit->set_aside)) {
    return make_error(fmt::format("invalid set-aside edit `{}`", *edit->set_aside));
  }
  return edit;
}

Result<std::vector<UnsavedEdit>> ValueReader<std::vector<UnsavedEdit>>::read(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<UnsavedEdit> edits;
  edits.reserve(value.size());
  for (const Json& item : value) {
    auto edit = ValueReader<UnsavedEdit>::read(item);
    if (!edit) return edit.err();
    edits.push_back(std::move(*edit));
  }
  return edits;
}

fs::path unsaved_edits_path(const fs::path& root) {
  return metadata_path(root, MetadataFile::unsaved_edits);
}

fs::path set_aside_edits_folder(const fs::path& root) {
  return metadata_path(root, MetadataFile::set_aside_edits);
}

Result<std::vector<KeptEditsNotice>> keep_unsaved_edits(const fs::path& root,
                                                        const std::vector<UnsavedEdit>& edits) {
  const fs::path file = unsaved_edits_path(root);
  std::vector<KeptEditsNotice> notices;
  if (auto target = link_target(file)) {
    KeptEditsNotice notice;
    notice.kind = "link_replaced";
    notice.file = named(root, file);
    notice.target = *target;
    spdlog::warn("{} was a link to {}: replaced by a file of its own", file.string(), *target);
    notices.push_back(std::move(notice));
  }
  if (edits.empty()) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return make_error(os_error_text(errno));
  } else {
    Json list = Json::array();
    for (const UnsavedEdit& edit : edits) list.push_back(stored(edit));
    if (Status written = replace_entry(file, json_text(Json{{"edits", list}})); !written) {
      return written.err();
    }
  }
  return notices;
}

namespace {

// A store that holds no kept edits it can read: a link at its name goes (what
// it led to is not the store's), a file moves aside. Fails when the file
// cannot be moved.
Result<KeptEditsNotice> put_aside(const fs::path& root, const fs::path& file,
                                  const std::optional<std::string>& target,
                                  const StoreFault& fault) {
  KeptEditsNotice notice;
  notice.file = named(root, file);
  notice.reason = fault.reason;
  notice.detail = fault.detail;
  if (target) {
    if (::unlink(file.c_str()) != 0) return make_error(os_error_text(errno));
    notice.kind = "link_removed";
    notice.target = *target;
    spdlog::warn("{} was a link to {}, which holds no kept edits ({} {}): the link was removed",
                 file.string(), *target, fault.reason, fault.detail);
    return notice;
  }
  auto aside = move_aside(file);
  if (!aside) {
    return make_error(fmt::format(
        "The unsaved edits kept when Penlore last ended cannot be read from {} ({} {}), nor "
        "moved aside ({}): the file was left as it is.",
        named(root, file), fault.reason, fault.detail, aside.error()));
  }
  notice.kind = "moved_aside";
  notice.aside = named(root, *aside);
  std::error_code ec;
  const fs::path texts = set_aside_edits_folder(root);
  if (!fs::is_empty(texts, ec) && !ec) notice.texts = named(root, texts);
  spdlog::warn("The kept edits in {} cannot be read ({} {}): moved to {}", file.string(),
               fault.reason, fault.detail, aside->string());
  return notice;
}

}  // namespace

Result<KeptEdits> kept_unsaved_edits(const fs::path& root, std::uint64_t largest) {
  const fs::path file = unsaved_edits_path(root);
  KeptEdits kept;
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return kept;
    return make_error(os_error_text(errno));
  }
  const auto target = link_target(file);
  StoreContent content = read_store(file);
  if (content.fault) {
    auto notice = put_aside(root, file, target, *content.fault);
    if (!notice) return notice.err();
    kept.notices.push_back(std::move(*notice));
    return kept;
  }
  bool rewrite = target.has_value();
  if (!content.faults.empty()) {
    // The edits that cannot be read are kept as they stand, in a file of
    // their own; the store keeps the others.
    auto aside = write_aside(file, json_text(Json{{"edits", content.unreadable}}));
    if (!aside) {
      return make_error(fmt::format(
          "Not every unsaved edit kept in {} can be read ({}), and those that cannot could not "
          "be set aside ({}): the file was left as it is.",
          named(root, file), fmt::join(content.faults, "; "), aside.error()));
    }
    KeptEditsNotice notice;
    notice.kind = "edits_set_aside";
    notice.file = named(root, file);
    notice.aside = named(root, *aside);
    notice.detail = fmt::format("{}", fmt::join(content.faults, "; "));
    notice.kept = static_cast<std::uint32_t>(content.edits.size());
    notice.set_aside = static_cast<std::uint32_t>(content.faults.size());
    spdlog::warn("{} of the kept edits in {} cannot be read ({}): set aside in {}",
                 notice.set_aside, file.string(), notice.detail, aside->string());
    kept.notices.push_back(std::move(notice));
    rewrite = true;
  }

  std::set<std::string> taken;
  for (const UnsavedEdit& edit : content.edits) {
    if (edit.set_aside) taken.insert(*edit.set_aside);
  }
  std::vector<UnsavedEdit> readable;
  for (UnsavedEdit& edit : content.edits) {
    KeptEdit out;
    out.file_path = edit.file_path;
    out.absolute_path = absolute_of(root, edit.file_path);
    out.new_note_beside = new_note_place(root, edit.file_path).beside;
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
        KeptEditsNotice notice;
        notice.detail = os_error_text(errno);
        notice.kind = "text_unreadable";
        notice.file = named(root, *path);
        notice.edit = edit.file_path;
        spdlog::warn("The kept edit of {} in {} cannot be read: {}", edit.file_path, path->string(),
                     notice.detail);
        kept.notices.push_back(std::move(notice));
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
      out.set_aside_path = named(root, *path);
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
    if (!written) return make_error(fmt::format("{}: {}", named(root, file), written.error()));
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
  auto saved = restore_note(root, file_path, text->bytes, true);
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
