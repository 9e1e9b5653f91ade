// The dashboard's two git figures read from the repository's own files, so
// that a refresh starts no git process:
// - the entries of git's index, as `git ls-files -z` lists them: the count
//   its header holds;
// - the object store's size as `git count-objects -v` gives it ("size" plus
//   "size-pack", in whole KiB): the loose objects summed from their folders
//   (the blocks each file takes on disk, as git counts them), each of the
//   256 folders listed again only once it changed; the packs as git reports
//   them, asked again only once the set of pack files changed.
//
// One object per data directory, kept between refreshes; one thread at a
// time (the caller's lock).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "utils/path_stamp.h"

namespace penlore {

class RepositoryFigures {
 public:
  // The entries of the index of the repository at `root`; none when its
  // index cannot be read so (a split index, an unknown format): the caller
  // asks git.
  std::optional<uint64_t> index_entries(const std::filesystem::path& root);
  // The object store's size in bytes; none when git cannot tell (no
  // repository, git missing or failing).
  std::optional<uint64_t> object_store_bytes(const std::filesystem::path& root);

 private:
  struct LooseFolder {
    // Set while the bytes hold for it (the listing settled).
    std::optional<PathStamp> stamp;
    uint64_t bytes = 0;
  };
  struct PackFile {
    std::string name;
    PathStamp stamp;
    bool operator==(const PackFile&) const = default;
  };

  std::optional<PathStamp> index_stamp_;
  std::optional<uint64_t> index_entries_;
  std::array<LooseFolder, 256> loose_{};
  std::optional<std::vector<PackFile>> packs_;
  std::optional<uint64_t> pack_kib_;
};

}  // namespace penlore
