#include "sync/index_rebuild.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "sync/git/git2_handles.h"
#include "sync/git/git_dir_flush.h"
#include "sync/git/git_objects.h"
#include "sync/progress.h"
#include "sync/working_tree/entry_writes.h"
#include "utils/json_fwd.h"
#include "utils/path_text.h"
#include "utils/process_identity.h"
#include "utils/text_file.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr const char* kFreshIndex = "index.penlore-rebuilt";

// Rebuilds of this process, one at a time: a record of this process is
// then always one at work.
std::mutex g_rebuilding;

fs::path record_path(const fs::path& git_dir) { return git_dir / kIndexRebuildRecordFile; }

// What a rebuild leaves while it works: its record last, so that a record
// never stays behind without the rest having gone.
void remove_rebuild_files(const fs::path& git_dir) {
  std::error_code ec;
  fs::remove(git_dir / kFreshIndex, ec);
  fs::remove(git_dir / (std::string(kFreshIndex) + ".lock"), ec);
  PendingFlush pending;
  pending.add_folder(git_dir);
  (void)pending.flush();
  fs::remove(record_path(git_dir), ec);
}

// The writer of the record in `git_dir`; nothing when there is none. A
// record that cannot be read is said in the log and read as of a process
// that is gone: it is written whole before anything else, so none of its
// rebuild can be at work.
std::optional<ProcessIdentity> record_writer(const fs::path& git_dir) {
  struct stat info;
  if (::lstat(record_path(git_dir).c_str(), &info) != 0) return std::nullopt;
  auto text = read_file_bytes(record_path(git_dir));
  try {
    if (!text) throw std::runtime_error(text.error());
    const Json json = Json::parse(*text);
    return ProcessIdentity{json.at("pid").get<long>(), json.at("start").get<uint64_t>()};
  } catch (const std::exception& e) {
    print_sync_line(fmt::format("The record of a rebuild of the index ({}) could not be read: {}",
                                record_path(git_dir).string(), e.what()));
    return ProcessIdentity{};
  }
}

Status write_fresh_index(const fs::path& repo, const fs::path& fresh) {
  auto opened = git2_open(repo.string());
  if (!opened) return opened.err();
  git_index* raw = nullptr;
  if (int rc = git_index_open(&raw, fresh.c_str()); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw);
  if (const std::optional<std::string> head = resolve_commit(opened->get(), "HEAD")) {
    git_object* raw_tree = nullptr;
    if (int rc = git_revparse_single(&raw_tree, opened->get(), (*head + "^{tree}").c_str());
        rc < 0) {
      return git2_error(rc);
    }
    GitObjectPtr tree(raw_tree);
    if (int rc = git_index_read_tree(index.get(), reinterpret_cast<git_tree*>(tree.get()));
        rc < 0) {
      return git2_error(rc);
    }
  }
  before_each_write();
  if (int rc = git_index_write(index.get()); rc < 0) return git2_error(rc);
  // Whole on the disk before its name replaces the damaged index.
  PendingFlush pending;
  pending.add_written(fresh);
  return pending.flush();
}

// Settles a record while this process rebuilds nothing (`g_rebuilding`
// held): one of its own was left by a rebuild that could not clean up.
bool settle_while_held(const fs::path& git_dir) {
  const std::optional<ProcessIdentity> writer = record_writer(git_dir);
  if (!writer) return true;
  if (writer->pid != static_cast<long>(::getpid()) && is_running(*writer)) return false;
  print_sync_line(fmt::format("Removed what a rebuild of the index that was cut off left in {}",
                              git_dir.string()));
  remove_rebuild_files(git_dir);
  return true;
}

}  // namespace

Status rebuild_index_of_head(const fs::path& repo, const fs::path& git_dir) {
  std::lock_guard<std::mutex> one_at_a_time(g_rebuilding);
  if (!settle_while_held(git_dir)) return make_error("another process rebuilds the index");
  const ProcessIdentity writer = this_process();
  auto text = record_json_text(Json{{"pid", writer.pid}, {"start", writer.start}});
  if (!text) return text.err();
  before_each_write();
  if (Status written = write_file_atomically(record_path(git_dir), *text); !written) {
    return written;
  }
  const fs::path fresh = git_dir / kFreshIndex;
  Status rebuilt = write_fresh_index(repo, fresh);
  if (rebuilt) {
    before_each_write();
    std::error_code ec;
    fs::rename(fresh, git_dir / "index", ec);
    if (ec) rebuilt = make_error(ec.message());
  }
  before_each_write();
  remove_rebuild_files(git_dir);
  return rebuilt;
}

bool settle_cut_off_rebuild(const fs::path& git_dir) {
  std::unique_lock<std::mutex> held(g_rebuilding, std::try_to_lock);
  // A rebuild of this process is at work on another thread.
  if (!held.owns_lock()) return false;
  return settle_while_held(git_dir);
}

}  // namespace penlore
