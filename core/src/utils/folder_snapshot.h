// One look at a folder tree, taken once and read by several checks that
// would each walk it otherwise (a sync's comparison of every file with
// git's index, and the search index's refresh): the folders its caller
// enters, each listed once with its entries' lstat data.
//
// The walk never follows a link; it lists the top folder and every folder
// below it that `enter` accepts (and whose parent it listed), sharing the
// folders out to several threads. A folder that cannot be listed is known
// as such, so that a reader looks at its entries itself; an entry that is
// gone by the time its metadata is read is left out.
//
// What it holds is what stood there when each folder was listed: a file
// written after `began()` has times not older than that, which a reader
// that trusts times keeps in mind. Once taken it is only read, from any
// thread.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace penlore {

class FolderSnapshot {
 public:
  struct Entry {
    std::string name;
    struct stat info;
  };
  // Whether the walk goes into the folder `rel` ('/'-separated, below the
  // top folder).
  using Enter = std::function<bool(std::string_view rel)>;

  // Lists `root` (a folder path without a '/' at its end) and the folders
  // below it that `enter` accepts.
  static FolderSnapshot take(const std::string& root, const Enter& enter);

  const std::string& root() const { return root_; }
  // The clock file times are taken from (CLOCK_REALTIME_COARSE), read
  // before the first folder was listed.
  timespec began() const { return began_; }
  // The entries of the folder `rel` ("" the top folder) in name order; null
  // when the walk did not list it.
  const std::vector<Entry>* folder(std::string_view rel) const;
  // The entry `rel`; null when its folder holds no such name, or was not
  // listed (`listed` then false).
  const Entry* at(std::string_view rel, bool* listed = nullptr) const;
  // The folders listed, each once, in no particular order.
  std::vector<std::string_view> listed_folders() const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::string root_;
  timespec began_{};
  std::unordered_map<std::string, std::vector<Entry>, TextHash, std::equal_to<>> folders_;
};

}  // namespace penlore
