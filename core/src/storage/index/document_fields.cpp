#include "storage/index/document_fields.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <spdlog/spdlog.h>

#include "storage/files/data_layout.h"
#include "storage/files/front_matter.h"
#include "utils/unicode.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

// The file name without its extension, as UTF-8.
std::string file_stem_text(const fs::path& path) {
  if (!path.has_filename()) return {};
  return lossy_utf8(path.stem().native());
}

// A name that begins with a date (yyyy-mm-dd): a scratch note's or a clip's,
// which says when it was written, not what it holds.
bool named_by_date(std::string_view stem) {
  static constexpr std::string_view kShape = "dddd-dd-dd";
  if (stem.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = stem[i] >= '0' && stem[i] <= '9';
    if (kShape[i] == 'd' ? !digit : stem[i] != '-') return false;
  }
  return true;
}

// The longest title taken from a note's text: a line beyond it is cut,
// marked by an ellipsis.
constexpr size_t kTextTitleChars = 100;

// The first line of the text after the front matter that reads as words:
// not blank, no heading or tag ('#'), no picture alone ("![").
std::optional<std::string> first_text_line(std::string_view text) {
  const std::string body = strip_front_matter(text);
  std::string_view rest = body;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.starts_with('#') || line.starts_with("![")) continue;
    const std::string_view kept = first_chars(line, kTextTitleChars);
    return kept.size() == line.size() ? std::string(line) : std::string(kept) + "…";
  }
  return std::nullopt;
}

// A path names the folder with a '/' after it; a folder name only begins with it.
// The type is a top-level folder's, tested in table order; the first match wins.
std::optional<std::string_view> source_type_by_prefix(std::string_view text, bool slash) {
  for (const LayoutFolder& f : kDataLayout) {
    if (!is_top_level(f) || f.source_type.empty()) continue;
    if (text.starts_with(f.folder) && (!slash || text.substr(f.folder.size()).starts_with('/'))) {
      return f.source_type;
    }
  }
  return std::nullopt;
}

// The files that were told to be no UTF-8 text, by path, with a hash of
// the bytes told about: each is told once, again only when its bytes change,
// however many passes of the index (and rebuilds) read it.
class NotTextNotices {
 public:
  // Whether `rel_path` with these bytes is new to tell.
  bool first_time(std::string_view rel_path, std::string_view bytes) {
    const size_t hash = std::hash<std::string_view>{}(bytes);
    std::lock_guard lock(mutex_);
    auto [at, inserted] = told_.try_emplace(std::string(rel_path), hash);
    if (inserted) return true;
    if (at->second == hash) return false;
    at->second = hash;
    return true;
  }
  // The file is text now: told again should it turn back.
  void forget(std::string_view rel_path) {
    std::lock_guard lock(mutex_);
    if (!told_.empty()) told_.erase(std::string(rel_path));
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, size_t> told_;
};

NotTextNotices& not_text_notices() {
  static NotTextNotices notices;
  return notices;
}

}  // namespace

std::string_view indexed_text(std::string_view rel_path, std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    not_text_notices().forget(rel_path);
    return bytes;
  }
  if (not_text_notices().first_time(rel_path, bytes)) {
    spdlog::warn("search index: {} is not UTF-8 text; only its file name is indexed",
                 lossy_utf8(rel_path));
  }
  return {};
}

std::string derive_title(const fs::path& path, std::string_view text) {
  if (front_matter_value(text, kConflictCopyOfKey)) {
    if (auto title = front_matter_value(text, "title")) return *title;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    bool last = end == std::string_view::npos;
    std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.substr(0, 2) == "# ") {
      while (line.substr(0, 2) == "# ") line.remove_prefix(2);
      return std::string(line);
    }
    if (last) break;
    start = end + 1;
  }
  std::string stem = file_stem_text(path);
  if (named_by_date(stem)) {
    if (auto line = first_text_line(text)) return std::move(*line);
  }
  return stem;
}

std::string derive_created_at(const fs::path& path, std::string_view text) {
  if (auto value = front_matter_created_value(text)) return *value;
  std::string stem = file_stem_text(path);
  size_t chars = 0;
  for (size_t i = 0; i < stem.size(); ++i) {
    if ((static_cast<unsigned char>(stem[i]) & 0xC0) == 0x80) continue;
    if (chars++ == 10) return stem.substr(0, i);
  }
  return stem;
}

std::optional<std::string> document_source(std::string_view text) {
  return front_matter_value(text, "source");
}

FileStamp file_stamp(const struct stat& st) {
  FileStamp stamp;
  using namespace std::chrono;
  stamp.mtime = system_clock::time_point(duration_cast<system_clock::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  stamp.mtime_ms = st.st_mtim.tv_sec < 0 ? 0
                                         : static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 +
                                               st.st_mtim.tv_nsec / 1000000;
  stamp.size = static_cast<uint64_t>(st.st_size);
  auto ns = [](const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  stamp.identity = FileIdentity{ns(st.st_mtim), ns(st.st_ctim), static_cast<int64_t>(st.st_size),
                                static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_dev)};
  return stamp;
}

FileStamp file_stamp(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FileStamp{};
  return file_stamp(st);
}

std::optional<std::string_view> source_type_for_path(std::string_view rel_path) {
  return source_type_by_prefix(rel_path, true);
}

std::optional<std::string_view> source_type_for_folder(std::string_view folder) {
  return source_type_by_prefix(folder, false);
}

const IndexedFolderType* indexed_folder_of(std::string_view rel_path) {
  for (const auto& indexed : kIndexedFolderTypes) {
    if (rel_path.starts_with(indexed.folder) &&
        (rel_path.size() == indexed.folder.size() || rel_path[indexed.folder.size()] == '/')) {
      return &indexed;
    }
  }
  return nullptr;
}

namespace {

// Whether `name` stands in `text` between two `separator`s.
bool has_inner_component(std::string_view text, std::string_view name, char separator) {
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if (at > 0 && text[at - 1] == separator && end < text.size() && text[end] == separator) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_excluded_text(std::string_view path) {
  const std::string text = lossy_utf8(path);
  for (char separator : {'/', '\\'}) {
    for (std::string_view name : {std::string_view(".git"), kMetadataFolder}) {
      if (has_inner_component(text, name, separator)) return true;
    }
  }
  return false;
}

bool is_excluded_path(const fs::path& path) { return is_excluded_text(path.native()); }

std::string relative_text(std::string_view root_text, std::string_view full_text) {
  std::string_view rest = full_text;
  if (full_text.substr(0, root_text.size()) == root_text) {
    rest = full_text.substr(root_text.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  }
  std::string rel = lossy_utf8(rest);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

FolderRange folder_range(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  FolderRange range;
  range.lower.assign(folder).push_back('/');
  // '0' is the byte after '/': every text that begins with "folder/" sorts
  // below "folder0", and nothing else between the two bounds does.
  range.upper.assign(folder).push_back('0');
  return range;
}

Status bind_folder_filter(SqliteStatement& stmt, const FolderRange& range,
                          std::optional<std::string_view> type) {
  if (auto s = stmt.bind(1, range.lower); !s.ok()) return s;
  if (auto s = stmt.bind(2, range.upper); !s.ok()) return s;
  if (type) return stmt.bind(3, *type);
  return ok_status();
}

}  // namespace penlore
