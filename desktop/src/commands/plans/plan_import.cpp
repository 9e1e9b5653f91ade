#include "commands/plans/plan_import.h"

#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/ai/config_mirror.h"
#include "commands/command_rows.h"
#include "commands/files/after_write.h"
#include "commands/files/tree_walk.h"
#include "commands/notes/note_changes.h"
#include "commands/plans/deleted_plans.h"
#include "commands/plans/plan_sources.h"
#include "lib/json.h"
#include "storage/files/contained_path.h"
#include "storage/files/files.h"
#include "storage/index/document_fields.h"
#include "utils/folder_walk.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr const char* kPlanSourceNames[] = {"claude", "cursor"};

// Calls `fn(path)` for every regular (links followed) "md" file below `dir`.
template <typename Fn>
void for_each_plan_file(const fs::path& dir, Fn&& fn) {
  walk_folder(dir.native(), [&](const FolderEntry& entry) {
    if (is_markdown_name(entry.path) && is_regular_file_followed(entry)) fn(fs::path(entry.path));
    return WalkStep::go_on;
  });
}

bool remove_plan_file(const fs::path& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

// Hashes of the files under plans/, read once per run through the data
// directory's reader: a file is read again only when the run itself
// replaced it (and then its new hash is already known). A file the reader
// refuses (a second name of a file elsewhere, a link out, one too large)
// has none, and the run neither counts nor removes it.
class HashCache {
 public:
  explicit HashCache(const fs::path& root) : reader_(root) {}

  std::optional<std::string> get(const fs::path& path) {
    if (auto it = hashes_.find(path); it != hashes_.end()) return it->second;
    auto hash = sha256_file_hex(reader_, path);
    if (hash) hashes_[path] = *hash;
    return hash;
  }
  void set(const fs::path& path, const std::string& hash) { hashes_[path] = hash; }

 private:
  DataFileReader reader_;
  std::map<fs::path, std::string> hashes_;
};

// Copies the plans of one source that the repository does not hold yet
// into the folder `dest_rel` of the data directory. A copy goes through the
// checked write path: a link at the target or in a folder above it that
// leads out of the data directory is passed over, nothing written.
void copy_new_plans(const fs::path& root, const fs::path& source, const std::string& dest_rel,
                    std::set<std::string>& known, HashCache& cache, PlanSyncResult& result) {
  for_each_plan_file(source, [&](const fs::path& file) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return;
    const std::string hash = sha256_hex(*bytes);
    if (known.count(hash)) {
      ++result.duplicates_skipped;
      return;
    }
    const std::string rel = dest_rel + "/" + file.lexically_relative(source).generic_string();
    auto target = write_data_file(root, rel, *bytes);
    if (!target) return;
    known.insert(hash);
    cache.set(*target, hash);
    ++result.copied;
  });
}

// Flat copies plans/NAME.md of an older layout: removed when a copy of the
// same name and the same content lies below plans/claude or plans/cursor. A
// user's own plan that only shares the name is kept.
void remove_flat_copies(const fs::path& plans, HashCache& cache) {
  std::map<std::string, std::set<std::string>> copies;  // name -> hashes
  for (const char* name : kPlanSourceNames) {
    for_each_plan_file(plans / name, [&](const fs::path& file) {
      const std::string file_name = file.filename().string();
      if (!is_valid_utf8(file_name)) return;
      if (auto hash = cache.get(file)) copies[file_name].insert(*hash);
    });
  }
  if (copies.empty()) return;
  list_folder(plans, [&](const fs::directory_entry& entry) {
    if (!is_markdown_name(entry.path().native()) || !is_regular_file_followed(entry)) return;
    auto it = copies.find(entry.path().filename().string());
    if (it == copies.end()) return;
    auto hash = cache.get(entry.path());
    if (hash && it->second.count(*hash)) remove_plan_file(entry.path());
  });
}

struct PlanFile {
  fs::path path;
  fs::file_time_type mtime;
};

// Of several files with one content, the newest stays (equal times: the path
// that sorts first, component by component).
uint64_t remove_duplicate_plans(const fs::path& plans, HashCache& cache) {
  std::map<std::string, std::vector<PlanFile>> groups;
  for_each_plan_file(plans, [&](const fs::path& file) {
    auto hash = cache.get(file);
    if (!hash) return;
    std::error_code ec;
    fs::file_time_type mtime = fs::last_write_time(file, ec);
    if (ec) mtime = fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{});
    groups[*hash].push_back(PlanFile{file, mtime});
  });
  uint64_t removed = 0;
  for (auto& [hash, files] : groups) {
    if (files.size() < 2) continue;
    size_t keep = 0;
    for (size_t i = 1; i < files.size(); ++i) {
      const PlanFile& a = files[i];
      const PlanFile& b = files[keep];
      if (a.mtime > b.mtime || (a.mtime == b.mtime && a.path < b.path)) keep = i;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      if (i != keep && remove_plan_file(files[i].path)) ++removed;
    }
  }
  return removed;
}

}  // namespace

void to_json(Json& j, const PlanSyncResult& r) {
  j = Json::object();
  j["copied"] = r.copied;
  j["duplicates_skipped"] = r.duplicates_skipped;
  j["duplicates_removed"] = r.duplicates_removed;
}

std::optional<std::string> sha256_file_hex(const DataFileReader& reader, const fs::path& path) {
  auto read = reader.read(path);
  if (!read || read->over_limit) return std::nullopt;
  return sha256_hex(read->bytes);
}

PlanSyncResult import_external_plans(const fs::path& root) {
  PlanSyncResult result;
  auto home = assistant_home_from_env();
  if (!home) return result;
  // The real folder: a "plans" that is a link leading out gets nothing
  // copied into it and nothing removed from it.
  auto real_plans = contained_write_path(root, "plans", CreateFolders::path);
  if (!real_plans) return result;
  const fs::path& plans = *real_plans;

  HashCache cache(root);
  std::set<std::string> known;
  for_each_plan_file(plans, [&](const fs::path& file) {
    if (auto hash = cache.get(file)) known.insert(*hash);
  });
  // Plans deleted from the repository stay deleted.
  known.merge(read_deleted_plan_digests(root));
  for (const char* name : kPlanSourceNames) {
    if (auto source = plan_source_dir(*home, name); source && is_folder(*source)) {
      copy_new_plans(root, *source, std::string("plans/") + name, known, cache, result);
    }
  }
  remove_flat_copies(plans, cache);
  result.duplicates_removed = remove_duplicate_plans(plans, cache);
  return result;
}

Result<PlanSyncResult> sync_external_plans(const fs::path& root) {
  PlanSyncResult result = import_external_plans(root);
  if (result.copied > 0 || result.duplicates_removed > 0) {
    // The import commits nothing itself: the next sync takes the plans.
    WriteChange change;
    change.reindex_all = true;
    change.report = CommitReport::none;
    change.folders_changed = {"plans"};
    after_write(root, std::move(change));
  }
  return result;
}

void register_plan_import_commands(CommandTable& table) {
  table.add(long_command("sync_external_plans", sync_external_plans, injected_data_dir()));
}

}  // namespace penlore
