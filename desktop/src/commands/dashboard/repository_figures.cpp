#include "commands/dashboard/repository_figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string_view>

#include "storage/files/git_folder.h"
#include "sync/git/git_runner.h"
#include "utils/folder_walk.h"
#include "utils/saturating.h"
#include "utils/text_split.h"
#include "utils/unicode.h"
#include "utils/unique_fd.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

bool is_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A loose object's file name in its fan-out folder: the rest of a SHA-1 or
// SHA-256 name.
bool is_loose_object_name(std::string_view name) {
  return (name.size() == 38 || name.size() == 62) && is_hex(name);
}

// The entry count in the header of git's index file: "DIRC", the version
// (2, 3 or 4), the number of entries, all big-endian. A missing index has
// none. Nothing for anything else.
std::optional<uint64_t> read_index_header(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return 0;
    return std::nullopt;
  }
  unsigned char header[12];
  if (::read(fd.get(), header, sizeof header) != static_cast<ssize_t>(sizeof header)) {
    return std::nullopt;
  }
  auto word = [&](int at) {
    return (uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) |
           (uint32_t{header[at + 2]} << 8) | uint32_t{header[at + 3]};
  };
  if (std::string_view(reinterpret_cast<const char*>(header), 4) != "DIRC") return std::nullopt;
  const uint32_t version = word(4);
  if (version < 2 || version > 4) return std::nullopt;
  return word(8);
}

// Whether the index is split: its entries then live partly in a shared
// index file beside it.
bool has_shared_index(const fs::path& git_dir) {
  for (const ListedEntry& entry : list_folder_entries(git_dir.native())) {
    if (entry.name.starts_with("sharedindex.")) return true;
  }
  return false;
}

}  // namespace

std::optional<uint64_t> RepositoryFigures::index_entries(const fs::path& root) {
  const fs::path git_dir = git_dir_of(root);
  const fs::path file = git_dir / "index";
  const std::optional<PathStamp> stamp = path_stamp(file.native());
  if (index_stamp_ && stamp == index_stamp_) return index_entries_;
  index_stamp_ = stamp;
  index_entries_ = read_index_header(file);
  if (index_entries_ && has_shared_index(git_dir)) index_entries_.reset();
  return index_entries_;
}

std::optional<uint64_t> RepositoryFigures::object_store_bytes(const fs::path& root) {
  const fs::path objects = git_common_dir_of(root) / "objects";
  struct stat st;
  if (::stat(objects.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;

  // The loose objects, folder by folder.
  uint64_t loose_bytes = 0;
  char name[3] = {};
  for (size_t i = 0; i < loose_.size(); ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    name[0] = kHex[i >> 4];
    name[1] = kHex[i & 15];
    const fs::path folder = objects / name;
    LooseFolder& kept = loose_[i];
    const std::optional<PathStamp> stamp = path_stamp(folder.native());
    if (!stamp) {
      kept = LooseFolder{};
      continue;
    }
    if (!(kept.stamp == stamp)) {
      const int64_t listed_at = realtime_ns();
      uint64_t bytes = 0;
      for (const ListedEntry& entry : list_folder_entries(folder.native())) {
        if (!is_loose_object_name(entry.name)) continue;
        struct stat object;
        if (::lstat((folder / entry.name).c_str(), &object) != 0 || !S_ISREG(object.st_mode)) {
          continue;
        }
        bytes = saturating_add(bytes, static_cast<uint64_t>(object.st_blocks) * 512);
      }
      kept.bytes = bytes;
      // Listed again next time unless the folder had settled before.
      kept.stamp = listing_settled(*stamp, listed_at) ? stamp : std::nullopt;
    }
    loose_bytes = saturating_add(loose_bytes, kept.bytes);
  }

  // The packs: git is asked once the set of pack files is another.
  std::vector<PackFile> packs;
  const fs::path pack_dir = objects / "pack";
  for (const ListedEntry& entry : list_folder_entries(pack_dir.native())) {
    if (auto stamp = path_stamp((pack_dir / entry.name).native())) {
      packs.push_back(PackFile{entry.name, *stamp});
    }
  }
  std::sort(packs.begin(), packs.end(),
            [](const PackFile& a, const PackFile& b) { return a.name < b.name; });
  if (!packs_ || *packs_ != packs) {
    pack_kib_.reset();
    auto counted = run_git_checked(root, {"count-objects", "-v"});
    if (counted.ok()) {
      for (std::string_view line : split_lines(*counted)) {
        if (line.starts_with("size-pack: ")) pack_kib_ = parse_u64(trim(line.substr(11)));
      }
    }
    packs_ = std::move(packs);
  }
  if (!pack_kib_) return std::nullopt;
  const uint64_t kib = saturating_add(loose_bytes / 1024, *pack_kib_);
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  return kib > kMax / 1024 ? kMax : kib * 1024;
}

}  // namespace penlore
