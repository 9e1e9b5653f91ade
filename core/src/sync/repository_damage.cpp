#include "sync/repository_damage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "storage/files/git_folder.h"
#include "sync/git/git_runner.h"
#include "utils/folder_walk.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

bool is_object_id(std::string_view text) {
  return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The loose reference `name` ("refs/heads/main"): nothing when it is whole,
// or not loose (packed, or not yet made); else why it is broken.
std::optional<std::string> loose_ref_damage(const fs::path& git_dir, const std::string& name) {
  struct stat info;
  if (::lstat((git_dir / name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto text = read_file_bytes(git_dir / name);
  if (!text) return "broken ref " + name + " (" + text.error() + ")";
  const std::string value = without_line_end(*text);
  if (is_object_id(value) || value.starts_with("ref: ")) return std::nullopt;
  return "broken ref " + name + (value.empty() ? " (its file is empty)" : "");
}

// The fan-out folders of this process's looks in which every object file
// held bytes, by what tells a change of their entries: a folder whose
// entries did not change since is not listed again. Damage that a power
// cut leaves is found by the first look of the process that follows it;
// a folder changed within the clock's coarse step of the look is looked
// at again, since a name added in that step leaves its time as it was.
struct WholeFolder {
  ino_t inode = 0;
  timespec changed{};
};
std::mutex g_whole_mutex;
std::unordered_map<std::string, WholeFolder> g_whole_folders;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The empty object files of the fan-out folder `name` of `objects`, or
// nothing when it is known whole.
void look_at_fan_out(const std::string& objects, const std::string& name,
                     std::vector<std::string>& found) {
  const std::string folder = objects + "/" + name;
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) return;
  {
    std::lock_guard<std::mutex> held(g_whole_mutex);
    auto known = g_whole_folders.find(folder);
    if (known != g_whole_folders.end() && known->second.inode == info.st_ino &&
        same_time(known->second.changed, info.st_ctim)) {
      return;
    }
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const size_t before = found.size();
  for (const ListedEntry& object : list_folder_entries(folder)) {
    // An object's name; git's temporaries ("tmp_obj_…") stand here too.
    if (object.kind != EntryKind::file || !is_object_id(name + object.name)) continue;
    struct stat entry;
    if (::lstat((folder + "/" + object.name).c_str(), &entry) == 0 && entry.st_size == 0) {
      found.push_back("object file .git/objects/" + name + "/" + object.name + " is empty");
    }
  }
  if (found.size() != before || info.st_ctim.tv_sec + 1 >= now.tv_sec) return;
  std::lock_guard<std::mutex> held(g_whole_mutex);
  g_whole_folders[folder] = {info.st_ino, info.st_ctim};
}

}  // namespace

std::vector<std::string> repository_damage(const fs::path& repo, const fs::path& git_dir) {
  std::vector<std::string> found;
  // Branches and objects stand where a linked worktree shares them.
  const fs::path common = git_common_dir_of(repo);
  // HEAD names a branch, or a commit; an empty HEAD names nothing.
  std::string branch;
  if (auto head = read_file_bytes(git_dir / "HEAD")) {
    const std::string value = without_line_end(*head);
    if (value.starts_with("ref: ")) {
      branch = value.substr(5);
    } else if (!is_object_id(value)) {
      found.push_back(value.empty() ? "the file .git/HEAD is empty" : "broken ref HEAD");
    }
  }
  std::vector<std::string> refs;
  if (!branch.empty()) refs.push_back(branch);
  if (auto configured = configured_branch(repo)) refs.push_back("refs/remotes/origin/" + *configured);
  for (const std::string& ref : refs) {
    if (auto damage = loose_ref_damage(common, ref)) found.push_back(std::move(*damage));
  }
  // No object file is empty: zlib's header alone takes two bytes.
  const std::string objects = (common / "objects").string();
  for (const ListedEntry& fan_out : list_folder_entries(objects)) {
    if (fan_out.kind != EntryKind::folder || fan_out.name.size() != 2) continue;
    look_at_fan_out(objects, fan_out.name, found);
  }
  return found;
}

}  // namespace penlore
