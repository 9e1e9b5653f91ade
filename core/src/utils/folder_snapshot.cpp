#include "utils/folder_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "utils/folder_walk.h"
#include "utils/ordered_parallel.h"
#include "utils/unique_dir.h"

namespace penlore {
namespace {

// Lists the folder `path` with each entry's lstat data, in name order;
// false when it cannot be listed.
bool list_entries(const std::string& path, std::vector<FolderSnapshot::Entry>& entries) {
  note_folder_listing(path.c_str());
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  UniqueDir dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return false;
  }
  // A failing readdir() ends the listing, as the end of the folder would.
  while (const dirent* item = ::readdir(dir.get())) {
    const char* name = item->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    FolderSnapshot::Entry entry{name, {}};
    if (::fstatat(dirfd(dir.get()), name, &entry.info, AT_SYMLINK_NOFOLLOW) == 0) {
      entries.push_back(std::move(entry));
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderSnapshot::Entry& a, const FolderSnapshot::Entry& b) {
              return a.name < b.name;
            });
  return true;
}

}  // namespace

FolderSnapshot FolderSnapshot::take(const std::string& root, const Enter& enter) {
  FolderSnapshot snapshot;
  snapshot.root_ = root;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &snapshot.began_);

  // The folders waiting to be listed; a worker ends once none waits and
  // none is being listed (no more can come).
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> waiting{std::string()};
  size_t listing = 0;
  std::vector<std::thread> helpers;
  const size_t most_helpers = worker_threads() - 1;
  std::function<void()> work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !waiting.empty() || listing == 0; });
      if (waiting.empty()) return;
      std::string rel = std::move(waiting.back());
      waiting.pop_back();
      ++listing;
      lock.unlock();

      std::vector<Entry> entries;
      std::vector<std::string> below;
      const bool listed = list_entries(rel.empty() ? root : root + "/" + rel, entries);
      for (const Entry& entry : entries) {
        if (!S_ISDIR(entry.info.st_mode)) continue;
        std::string child = rel.empty() ? entry.name : rel + "/" + entry.name;
        if (enter(child)) below.push_back(std::move(child));
      }

      lock.lock();
      --listing;
      if (listed) snapshot.folders_.emplace(std::move(rel), std::move(entries));
      for (std::string& folder : below) waiting.push_back(std::move(folder));
      // Another thread once there is more to list than this one takes next.
      if (waiting.size() > 1 && helpers.size() < most_helpers) {
        try {
          helpers.emplace_back(work);
        } catch (const std::system_error&) {
          // No more threads to be had: those there share the folders.
        }
      }
      changed.notify_all();
    }
  };
  work();
  for (std::thread& helper : helpers) helper.join();
  return snapshot;
}

const std::vector<FolderSnapshot::Entry>* FolderSnapshot::folder(std::string_view rel) const {
  const auto found = folders_.find(rel);
  return found == folders_.end() ? nullptr : &found->second;
}

const FolderSnapshot::Entry* FolderSnapshot::at(std::string_view rel, bool* listed) const {
  const size_t slash = rel.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  const std::vector<Entry>* entries = folder(parent);
  if (listed) *listed = entries != nullptr;
  if (!entries) return nullptr;
  const auto at = std::lower_bound(entries->begin(), entries->end(), name,
                                   [](const Entry& entry, std::string_view n) { return entry.name < n; });
  return at != entries->end() && at->name == name ? &*at : nullptr;
}

std::vector<std::string_view> FolderSnapshot::listed_folders() const {
  std::vector<std::string_view> out;
  out.reserve(folders_.size());
  for (const auto& [rel, entries] : folders_) out.push_back(rel);
  return out;
}

}  // namespace penlore
