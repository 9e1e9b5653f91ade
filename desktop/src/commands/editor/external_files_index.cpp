/*
 * Keeps the external files list as JSON on disk and as a vector in memory, and builds the entries
 * that go into it. A command loads the vector, changes or sorts it, and hands the whole of it back
 * to be saved; no state is held here between those calls. Loading and saving each locate the index
 * file afresh, so its place is checked before either touches it. Reading is strict: one malformed
 * entry fails the load instead of yielding a shortened list that a later save would make
 * permanent.
 */
#include "commands/editor/external_files_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "commands/editor/editor_paths.h"
#include "lib/json.h"
#include "storage/files/files.h"
#include "sync/working_tree/data_dir_reader.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {

PENLORE_JSON_RECORD(ExternalFileEntry, file_path, file_name, parent_dir, exists, last_opened_at,
                    last_modified_at)

namespace {

constexpr const char* kIndexFileName = "external-files-index.json";
// 200 entries of a few hundred bytes each.
constexpr std::uint64_t kIndexFileLimit = 4ull << 20;

// The index file's path, its folder created. The folder must lie inside the
// data directory and the file inside the folder, links followed, and the
// file must have no other name than the one a running pull keeps: writes go
// where the check looked.
Result<fs::path> locate_index() {
  auto drafts = resolve_anonymous_drafts_dir();
  if (!drafts) return drafts;
  fs::path index = *drafts / kIndexFileName;
  // lstat looks at the name itself, so only a link enters the block below; a missing file skips
  // it. A dangling link is refused, because canonical cannot resolve it. The equality test also
  // refuses a link that resolves to the drafts folder itself.
  struct stat info;
  if (::lstat(index.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::canonical(index, ec);
    if (ec || !lies_under(*drafts, target) || target == *drafts) {
      return make_error(fmt::format("{}: {}", path_text(index), kPathEscapesRootMessage));
    }
  }
  if (Status single = refuse_hard_linked(AT_FDCWD, index.c_str(), index); !single) {
    return make_error(fmt::format("{}: {}", path_text(index), single.error()));
  }
  return index;
}

TimePoint time_point_of(const struct timespec& t) {
  using namespace std::chrono;
  // The cast drops whatever is finer than TimePoint's own tick.
  return TimePoint(duration_cast<TimePoint::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}

Result<std::string> string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return make_error(fmt::format("missing member `{}`", key));
  if (!it->is_string()) return make_error(fmt::format("member `{}` is not a string", key));
  return it->get<std::string>();
}

Result<ExternalFileEntry> entry_from_json(const Json& value) {
  if (!value.is_object()) return make_error("an entry is not an object");
  ExternalFileEntry entry;
  // Each pair holds a pointer into `entry`, so the copies made by the loop still fill the real
  // members. These four texts are required, and the first one missing or of another type ends the
  // read.
  for (auto [key, field] : {std::pair{"file_path", &entry.file_path}, std::pair{"file_name", &entry.file_name},
                            std::pair{"parent_dir", &entry.parent_dir},
                            std::pair{"last_opened_at", &entry.last_opened_at}}) {
    auto text = string_member(value, key);
    if (!text) return text.err();
    *field = std::move(*text);
  }
  auto exists = value.find("exists");
  if (exists == value.end()) return make_error("missing member `exists`");
  if (!exists->is_boolean()) return make_error("member `exists` is not a boolean");
  entry.exists = exists->get<bool>();
  // An absent member and a null both leave the optional empty; another type is an error.
  if (auto modified = value.find("last_modified_at"); modified != value.end() && !modified->is_null()) {
    if (!modified->is_string()) return make_error("member `last_modified_at` is not a string or null");
    entry.last_modified_at = modified->get<std::string>();
  }
  return entry;
}

Result<std::vector<ExternalFileEntry>> parse_index(const std::string& text) {
  Json document;
  // The parser reports bad text by throwing; the exception is turned into an error result here so
  // that it never reaches the callers.
  try {
    document = Json::parse(text);
  } catch (const Json::exception& e) {
    return make_error(e.what());
  }
  if (!document.is_array()) return make_error("the index is not a JSON array");
  std::vector<ExternalFileEntry> entries;
  entries.reserve(document.size());
  for (const auto& value : document) {
    auto entry = entry_from_json(value);
    if (!entry) return entry.err();
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace

std::string external_time_text(TimePoint t) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(t.time_since_epoch());
  // Rounding goes down, not towards zero, so the fraction is never negative. A time 0.25 s before
  // the epoch becomes -1 s plus 750000000 ns and prints as 1969-12-31T23:59:59.750+00:00.
  const auto whole = floor<seconds>(since_epoch);
  const auto fraction = (since_epoch - whole).count();
  const std::time_t seconds_value = static_cast<std::time_t>(whole.count());
  std::tm utc{};
  ::gmtime_r(&seconds_value, &utc);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // The widest unit that divides the fraction wins: 120000000 ns gives ".120", 120500000 ns gives
  // ".120500" and 1 ns gives ".000000001".
  if (fraction % 1000000 == 0) {
    if (fraction != 0) out += fmt::format(".{:03}", fraction / 1000000);
  } else if (fraction % 1000 == 0) {
    out += fmt::format(".{:06}", fraction / 1000);
  } else {
    out += fmt::format(".{:09}", fraction);
  }
  return out + "+00:00";
}

ExternalFileEntry external_file_entry_for(const fs::path& path, std::string last_opened_at) {
  ExternalFileEntry entry;
  entry.file_path = path_text(path);
  const std::string name = path.filename().native();
  // A path ending in '/' has no file name, and a name may be bytes that are not UTF-8; both are
  // shown as "file".
  entry.file_name = !name.empty() && is_valid_utf8(name) ? name : "file";
  // The root "/" is its own parent_path, so it is given an empty parent instead.
  entry.parent_dir = path.has_relative_path() ? path_text(path.parent_path()) : std::string();
  entry.last_opened_at = std::move(last_opened_at);
  struct stat info;
  // stat follows links. When it fails, the entry keeps exists = false and no modification time; a
  // folder at the path also has exists = false but does get its time.
  if (::stat(path.c_str(), &info) == 0) {
    entry.exists = S_ISREG(info.st_mode);
    entry.last_modified_at = external_time_text(time_point_of(info.st_mtim));
  }
  return entry;
}

Result<std::vector<ExternalFileEntry>> load_external_files_index() {
  auto path = locate_index();
  if (!path) return path.err();
  struct stat info;
  if (::stat(path->c_str(), &info) != 0) return std::vector<ExternalFileEntry>();
  // Through the data directory's reader, as every file of it is read: the
  // drafts folder lies in the data directory.
  auto read = data_dir_reader(path->parent_path().parent_path()).read_text(*path, kIndexFileLimit);
  if (!read) return make_error(fmt::format("{}: {}", path_text(*path), read.error()));
  if (trim(*read).empty()) return std::vector<ExternalFileEntry>();
  auto entries = parse_index(*read);
  if (!entries) return make_error(fmt::format("{}: {}", path_text(*path), entries.error()));
  return entries;
}

Status save_external_files_index(const std::vector<ExternalFileEntry>& entries) {
  auto path = locate_index();
  if (!path) return path.err();
  Json document = Json::array();
  for (const auto& entry : entries) document.push_back(entry);
  // With the replace handler, bytes that are not UTF-8 are written as the replacement character;
  // the default handler would throw out of this function.
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  if (auto written = overwrite_regular_file(AT_FDCWD, path->c_str(), text); !written) {
    return make_error(fmt::format("{}: {}", path_text(*path), written.error()));
  }
  return ok_status();
}

void record_external_file(std::vector<ExternalFileEntry>& entries, ExternalFileEntry entry) {
  // Erasing before inserting keeps a path from appearing twice: recording B into A, B, C gives B,
  // A, C.
  std::erase_if(entries, [&](const ExternalFileEntry& e) { return e.file_path == entry.file_path; });
  entries.insert(entries.begin(), std::move(entry));
  // The cut falls on the back of the list, so the entry just put in front stays.
  if (entries.size() > kExternalFilesCap) entries.resize(kExternalFilesCap);
}

bool listed_before(const ExternalFileEntry& a, const ExternalFileEntry& b) {
  // Comparing texts gives time order for what external_time_text writes, because '+' sorts below
  // '.' and below the digits: "05+00:00" comes before "05.120+00:00", and that before
  // "05.120500+00:00". Another offset or layout would break this.
  const std::string& a_time = a.last_modified_at ? *a.last_modified_at : a.last_opened_at;
  const std::string& b_time = b.last_modified_at ? *b.last_modified_at : b.last_opened_at;
  if (a_time != b_time) return a_time > b_time;
  if (a.file_name != b.file_name) return a.file_name < b.file_name;
  return a.file_path < b.file_path;
}

}  // namespace penlore
