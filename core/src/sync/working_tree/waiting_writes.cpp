/*
 * Keeps the file changes a pull could not write yet as one JSON record in the repository's git
 * folder, next to the kept versions that no sync has named yet. Changes to the record run as lock,
 * read, edit, write, and then git's index is brought in line. Each waiting change that has a
 * version to write is also flagged skip-worktree in the index, so a lost record can be partly
 * rebuilt from those flags. Deletions live in the record alone. A missing, unreadable or damaged
 * record reads as an empty one, so callers carry on without it.
 */
#include "sync/working_tree/waiting_writes.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "storage/files/files.h"
#include "storage/files/git_folder.h"

#include "sync/git/git2_handles.h"
#include "sync/git/git_dir_flush.h"
#include "sync/progress.h"
#include "sync/working_tree/path_kinds.h"
#include "utils/path_text.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/unique_fd.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Held over a whole read, edit and write of the record, so that two threads never write back lists
// that miss each other's changes.
std::mutex g_record_lock;

fs::path waiting_record_path(const fs::path& repo) { return git_dir_of(repo) / kWaitingWritesFile; }

// No entry becomes null: under "had" that is a file that was not there, under "due" a deletion.
Json entry_json(const std::optional<TreeEntry>& entry) {
  return entry ? Json{{"mode", entry->mode}, {"id", entry->id}} : Json(nullptr);
}

std::optional<TreeEntry> entry_of_json(const Json& json) {
  if (json.is_null()) return std::nullopt;
  return TreeEntry{json.at("mode").get<std::string>(), json.at("id").get<std::string>()};
}

Json kept_entry_json(const KeptEntry& entry) {
  return {{"kind", kept_kind_name(entry.kind)},
          {"path", path_json(entry.path)},
          {"original", path_json(entry.original)}};
}

// A kind this program does not know gives nothing, and only that entry is dropped. A missing field
// throws instead, which makes the reader set the whole record aside.
std::optional<KeptEntry> kept_entry_of_json(const Json& json) {
  auto kind = kept_kind_of_name(json.at("kind").get<std::string>());
  if (!kind) return std::nullopt;
  return KeptEntry{*kind, path_in_record(json.at("path")), path_in_record(json.at("original"))};
}

// A record that cannot be read is kept beside it under a name its bytes
// give, so that the same damage is set aside once.
void set_aside(const fs::path& repo, const std::string& bytes, const std::string& why) {
  const fs::path aside =
      waiting_record_path(repo).string() + ".unreadable-" + sha256_hex(bytes).substr(0, 12);
  std::error_code ec;
  // Moved away because the next write replaces or unlinks the file at the record's own path. Where
  // the move fails, the message names that path instead.
  fs::rename(waiting_record_path(repo), aside, ec);
  print_sync_line(fmt::format(
      "The record of the changes that wait for linked folders could not be read ({}); it is kept "
      "as {}, and the marks in git's index stand in for it",
      why, ec ? waiting_record_path(repo).string() : aside.string()));
}

}  // namespace

Json kept_json(const MergeResolution& kept) {
  Json list = Json::array();
  for (const KeptEntry& entry : kept.entries) list.push_back(kept_entry_json(entry));
  return list;
}

MergeResolution kept_of_json(const Json& list) {
  MergeResolution kept;
  for (const Json& item : list) {
    if (auto entry = kept_entry_of_json(item)) kept.entries.push_back(std::move(*entry));
  }
  return kept;
}

// The caller keeps the returned lock for as long as it works on the record. The mutex is not
// recursive, so a thread that holds it must not call add_waiting_writes, which takes it itself.
std::unique_lock<std::mutex> lock_waiting_record() { return std::unique_lock(g_record_lock); }

Json waiting_json(const std::vector<WaitingWrite>& waiting) {
  Json list = Json::array();
  for (const WaitingWrite& write : waiting) {
    Json item = {{"path", path_json(write.path)},
                 {"had", entry_json(write.had)},
                 {"due", entry_json(write.due)}};
    // A null "had" by itself says no file was there; this flag says that what was there is not
    // known. It and the two keys below are written only when set, and the reader takes their
    // absence as unset.
    if (write.had_unknown) item["had_unknown"] = true;
    if (write.keeps) item["keeps"] = kept_entry_json(*write.keeps);
    if (write.copied) item["copied"] = entry_json(write.copied);
    list.push_back(std::move(item));
  }
  return list;
}

std::vector<WaitingWrite> waiting_of_json(const Json& list) {
  std::vector<WaitingWrite> waiting;
  for (const Json& item : list) {
    WaitingWrite write;
    write.path = path_in_record(item.at("path"));
    write.had = entry_of_json(item.at("had"));
    write.due = entry_of_json(item.at("due"));
    write.had_unknown = item.value("had_unknown", false);
    if (item.contains("keeps")) write.keeps = kept_entry_of_json(item.at("keeps"));
    if (item.contains("copied")) write.copied = entry_of_json(item.at("copied"));
    waiting.push_back(std::move(write));
  }
  return waiting;
}

WaitingRecord read_waiting_record(const fs::path& repo) {
  struct stat info;
  // No file is the ordinary state when nothing waits, so it gives an empty record without a
  // message.
  if (::lstat(waiting_record_path(repo).c_str(), &info) != 0) return {};
  auto bytes = read_file_bytes(waiting_record_path(repo));
  if (!bytes) {
    print_sync_line("The record of the changes that wait for linked folders could not be read: " +
                    bytes.error());
    return {};
  }
  WaitingRecord record;
  try {
    const Json json = Json::parse(*bytes);
    // Written as a bare list before write-backs were written down.
    if (json.is_array()) {
      record.waiting = waiting_of_json(json);
      return record;
    }
    record.waiting = waiting_of_json(json.at("waiting"));
    for (const Json& item : json.at("untold")) {
      // The writer is known by pid and start time together, since a system gives a pid out again
      // after its process ends.
      record.untold.push_back({{item.at("pid").get<long>(), item.at("start").get<uint64_t>()},
                               item.at("sync").get<uint64_t>(),
                               kept_of_json(item.at("kept"))});
    }
  } catch (const std::exception& e) {
    // Returns a fresh empty record, not the one being filled, so entries parsed before the damage
    // are not taken for the whole list.
    set_aside(repo, *bytes, e.what());
    return {};
  }
  return record;
}

Status write_waiting_record(const fs::path& repo, const WaitingRecord& record) {
  // An empty record is kept as no file at all, and one already gone counts as success.
  if (record.empty()) {
    if (::unlink(waiting_record_path(repo).c_str()) != 0 && errno != ENOENT)
      return make_error(os_error_text(errno));
    return ok_status();
  }
  Json untold = Json::array();
  for (const UntoldKept& item : record.untold) {
    untold.push_back({{"pid", item.writer.pid},
                      {"start", item.writer.start},
                      {"sync", item.sync},
                      {"kept", kept_json(item.kept)}});
  }
  auto text = record_json_text({{"waiting", waiting_json(record.waiting)}, {"untold", untold}});
  if (!text) return text.err();
  // Replaced in one step, so a process that stops midway leaves either the old record or the new
  // one, not half of one.
  return write_file_atomically(waiting_record_path(repo), *text);
}

void add_waiting_writes(const fs::path& repo, const std::vector<WaitingWrite>& more) {
  if (more.empty()) return;
  auto locked = lock_waiting_record();
  WaitingRecord record = read_waiting_record(repo);
  PathKinds kinds(repo);
  for (const WaitingWrite& write : more) {
    auto known = std::find_if(record.waiting.begin(), record.waiting.end(),
                              [&](const WaitingWrite& w) { return w.path == write.path; });
    // A deletion held by a name that nothing stands at here (one too long
    // for this file system) is done already.
    const auto held = write.due ? std::nullopt : kinds.holding(write.path);
    if (held && !entry_exists(repo / held->first)) {
      if (known != record.waiting.end()) record.waiting.erase(known);
      continue;
    }
    if (known == record.waiting.end()) {
      record.waiting.push_back(write);
    } else {
      // Only what is due moves on; "had" stays as first recorded, since the file here has not been
      // written meanwhile. A path waiting to go from A to B that then gets C waits to go from A to
      // C, and an unedited A is still recognised.
      known->due = write.due;
    }
  }
  // A failure here does not end the call: the marks set below still tell the next write-back which
  // versions are due.
  if (auto written = write_waiting_record(repo, record); !written) {
    print_sync_line("The changes that wait for linked folders could not be written down: " +
                    written.error());
  }
  auto opened = git2_open(repo.string());
  if (!opened) return;
  if (auto marked = mark_waiting_entries(opened->get(), record.waiting, {}); !marked) {
    print_sync_line(
        "The changes that wait for linked folders could not be marked in git's index: " +
        marked.error());
  }
}

// Rebuilds waiting changes from the index alone, counting every skip-worktree entry whoever set
// the flag. The index holds the version due but not what stood here before, hence had_unknown. Any
// failure gives an empty list, as if nothing were marked.
std::vector<WaitingWrite> marked_index_entries(const fs::path& repo) {
  std::vector<WaitingWrite> marked;
  // "DIRC" and the format's version, big-endian: marks need version 3 or later.
  unsigned char header[8] = {};
  const UniqueFd fd(::open((git_dir_of(repo) / "index").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid() || ::read(fd.get(), header, sizeof header) != sizeof header) return marked;
  // Each byte is widened before its shift, so a high byte cannot overflow a signed int. Bytes 0,
  // 0, 0, 3 give 3.
  const uint32_t version = (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) |
                           (uint32_t{header[6]} << 8) | header[7];
  if (version == 2) return marked;
  auto opened = git2_open(repo.string());
  if (!opened) return marked;
  git_index* raw_index = nullptr;
  if (git_repository_index(&raw_index, opened->get()) < 0) return marked;
  GitIndexPtr index(raw_index);
  if (git_index_read(index.get(), false) < 0) return marked;
  const size_t count = git_index_entrycount(index.get());
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index.get(), i);
    // Stages above 0 are the sides of an unresolved conflict, not a version to write.
    if (GIT_INDEX_ENTRY_STAGE(entry) != 0 ||
        !(entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE))
      continue;
    WaitingWrite write;
    write.path = entry->path;
    // The numeric mode becomes the six octal digits a tree entry uses: 0100644 gives "100644", a
    // link's 0120000 gives "120000".
    write.due = TreeEntry{fmt::format("{:06o}", entry->mode), git_oid_tostr_s(&entry->id)};
    write.had_unknown = true;
    marked.push_back(std::move(write));
  }
  return marked;
}

// Sets the flag for what waits, then clears it for what was written, so a path in both lists ends
// unmarked. All edits stay in memory until the single write at the end; an earlier error returns
// with the index file untouched.
Status mark_waiting_entries(git_repository* objects, const std::vector<WaitingWrite>& waiting,
                            const std::vector<std::string>& written) {
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, objects); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  // Reads the file again if it changed on disk, so that the write below does not put back an older
  // state of the index.
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);
  bool changed = false;
  auto set_mark = [&](const std::string& path, bool marked) -> Status {
    const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
    // A path without a stage 0 entry has nothing to mark. One already as wanted is left alone, so
    // a call that alters nothing does not rewrite the index.
    if (!entry || ((entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0) == marked)
      return ok_status();
    // The entry belongs to the index and is read-only, so a copy is edited; adding it replaces the
    // entry of the same path and stage.
    git_index_entry changed_entry = *entry;
    if (marked) {
      changed_entry.flags_extended |= GIT_INDEX_ENTRY_SKIP_WORKTREE;
    } else {
      changed_entry.flags_extended &= ~GIT_INDEX_ENTRY_SKIP_WORKTREE;
    }
    if (int rc = git_index_add(index.get(), &changed_entry); rc < 0) return git2_error(rc);
    changed = true;
    return ok_status();
  };
  for (const WaitingWrite& write : waiting) {
    // A deletion has no version the index could hold for it.
    if (!write.due) continue;
    if (auto marked = set_mark(write.path, true); !marked) return marked;
  }
  for (const std::string& path : written) {
    if (auto unmarked = set_mark(path, false); !unmarked) return unmarked;
  }
  if (!changed) return ok_status();
  if (int rc = git_index_write(index.get()); rc < 0) return git2_error(rc);
  return flush_git_index(git_repository_path(objects));
}

}  // namespace penlore
