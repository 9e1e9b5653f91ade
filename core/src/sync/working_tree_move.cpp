#include "sync/working_tree_move.h"

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "sync/git2_handles.h"
#include "sync/git_objects.h"
#include "sync/git_runner.h"
#include "sync/progress.h"
#include "utils/json_fwd.h"
#include "utils/process_identity.h"
#include "utils/text_file.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Moves this process is making now, on any thread.
std::atomic<int> g_moves_running{0};

struct MoveRecord {
  ProcessIdentity writer;
  std::string branch;  // the reference HEAD names
  std::string from;
  std::string to;
  MergeResolution kept;
  // The move is complete; what it kept is told by the sync that made it,
  // unless its process ended first.
  bool moved = false;
};

fs::path record_path(const fs::path& repo) { return repo / ".git" / kMoveRecordFile; }

Status write_record(const fs::path& repo, const MoveRecord& record) {
  Json kept = Json::array();
  for (const KeptEntry& entry : record.kept.entries) {
    kept.push_back({{"kind", kept_kind_name(entry.kind)}, {"path", entry.path},
                    {"original", entry.original}});
  }
  Json json = {{"pid", record.writer.pid}, {"start", record.writer.start},
               {"branch", record.branch},    {"from", record.from},
               {"to", record.to},            {"kept", kept},
               {"moved", record.moved}};
  return write_file_atomically(record_path(repo), json.dump());
}

std::optional<MoveRecord> read_record(const fs::path& repo) {
  struct stat info;
  if (::lstat(record_path(repo).c_str(), &info) != 0) return std::nullopt;
  auto text = read_file_bytes(record_path(repo));
  if (!text) return std::nullopt;
  MoveRecord record;
  try {
    const Json json = Json::parse(*text);
    record.writer = {json.at("pid").get<long>(), json.at("start").get<uint64_t>()};
    record.moved = json.at("moved").get<bool>();
    record.branch = json.at("branch").get<std::string>();
    record.from = json.at("from").get<std::string>();
    record.to = json.at("to").get<std::string>();
    for (const Json& entry : json.at("kept")) {
      auto kind = kept_kind_of_name(entry.at("kind").get<std::string>());
      if (kind) {
        record.kept.add(*kind, entry.at("path").get<std::string>(),
                        entry.at("original").get<std::string>());
      }
    }
  } catch (const std::exception&) {
    // A record cut short can only be one whose move never began: it is
    // written whole before git runs.
    return MoveRecord{};
  }
  return record;
}

void remove_record(const fs::path& repo) {
  std::error_code ec;
  fs::remove(record_path(repo), ec);
}

bool is_this_process(const ProcessIdentity& writer) {
  return writer.pid == static_cast<long>(::getpid());
}

std::optional<std::string> branch_commit(const fs::path& repo, const std::string& branch) {
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;
  return resolve_commit(opened->get(), branch);
}

// What stands at `path` in the working tree, as the entry git would make of
// it; nothing for no file (or a folder).
std::optional<TreeEntry> working_entry(git_repository* objects, const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  git_oid oid;
  if (S_ISLNK(info.st_mode)) {
    std::error_code ec;
    const std::string target = fs::read_symlink(path, ec).string();
    if (ec || git_odb_hash(&oid, target.data(), target.size(), GIT_OBJECT_BLOB) < 0) {
      return TreeEntry{"?", ""};
    }
    return TreeEntry{std::string(kLinkMode), git_oid_tostr_s(&oid)};
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  if (git_repository_hashfile(&oid, objects, path.c_str(), GIT_OBJECT_BLOB, nullptr) < 0) {
    return TreeEntry{"?", ""};
  }
  return TreeEntry{(info.st_mode & S_IXUSR) ? "100755" : "100644", git_oid_tostr_s(&oid)};
}

bool same_content(const std::optional<TreeEntry>& working, const std::optional<TreeEntry>& entry) {
  if (!working || !entry) return !working && !entry;
  if (working->id != entry->id) return false;
  return (working->mode == kLinkMode) == (entry->mode == kLinkMode);
}

void remove_empty_folders(const fs::path& repo, fs::path folder) {
  std::error_code ec;
  while (folder != repo && folder.native().size() > repo.native().size() &&
         fs::is_empty(folder, ec) && !ec) {
    fs::remove(folder, ec);
    folder = folder.parent_path();
  }
}

// Puts back every file that the move already changed to `to`'s version,
// and the index to `from`.
void undo_move(const fs::path& repo, const MoveRecord& record) {
  auto opened = git2_open(repo.string());
  if (!opened) return;
  git_repository* objects = opened->get();
  auto from_tree = commit_tree_id(objects, record.from);
  auto to_tree = commit_tree_id(objects, record.to);
  if (!from_tree || !to_tree) return;
  auto changed = changed_paths(objects, *from_tree, *to_tree);
  if (!changed) return;
  std::vector<std::pair<std::string, std::optional<TreeEntry>>> restores;
  for (std::string& path : *changed) {
    const std::optional<TreeEntry> before = tree_entry(objects, *from_tree, path);
    const std::optional<TreeEntry> after = tree_entry(objects, *to_tree, path);
    const std::optional<TreeEntry> now = working_entry(objects, repo / path);
    // Still as before, or changed since by someone else: left alone.
    if (same_content(now, before) || !same_content(now, after)) continue;
    restores.emplace_back(std::move(path), before);
  }
  // Removals first: a file may come back where the move made a folder.
  for (const auto& [path, before] : restores) {
    std::error_code ec;
    fs::remove(repo / path, ec);
    if (!before) remove_empty_folders(repo, (repo / path).parent_path());
  }
  for (const auto& [path, before] : restores) {
    if (!before) continue;
    std::optional<std::string> bytes = read_blob(objects, before->id);
    if (!bytes) continue;
    std::error_code ec;
    fs::create_directories((repo / path).parent_path(), ec);
    if (before->mode == kLinkMode) {
      fs::create_symlink(*bytes, repo / path, ec);
    } else {
      (void)write_file_atomically(repo / path, *bytes, before->mode == "100755" ? 0755 : 0644,
                                  /*force_mode=*/true);
    }
    print_sync_line("Put back " + path + " as it was before the interrupted sync");
  }
  run_git_ignore(repo, {"reset", "-q"});
}

// Undoes or completes the move of `record`; what it kept when complete.
// `cut_off`: left by a process that was killed (else this one's own move
// that git refused or stopped).
MergeResolution settle(const fs::path& repo, const MoveRecord& record, bool cut_off) {
  MergeResolution announced;
  const std::optional<std::string> at = record.branch.empty()
                                            ? std::nullopt
                                            : branch_commit(repo, record.branch);
  if (at && *at == record.to) {
    if (cut_off) print_sync_line("A sync that was cut off had moved to its result; naming what it kept");
    announced = record.kept;
  } else if (at && *at == record.from) {
    if (cut_off) print_sync_line("Undoing the file changes of a sync that was cut off");
    undo_move(repo, record);
  }
  remove_record(repo);
  return announced;
}

// The files deleted in the working tree, not committed, that the move
// would write.
std::vector<std::string> deletions_in_the_way(const fs::path& repo, const std::string& from,
                                              const std::string& to) {
  auto listed = run_git(repo, {"ls-files", "--deleted", "-z"});
  if (!listed || listed->exit_code != 0 || listed->stdout_bytes.empty()) return {};
  std::vector<std::string> deleted = split_nul(listed->stdout_bytes);
  auto opened = git2_open(repo.string());
  if (!opened) return deleted;
  auto from_tree = commit_tree_id(opened->get(), from);
  auto to_tree = commit_tree_id(opened->get(), to);
  if (!from_tree || !to_tree) return deleted;
  std::vector<std::string> in_the_way;
  for (const std::string& path : deleted) {
    if (tree_entry(opened->get(), *from_tree, path) != tree_entry(opened->get(), *to_tree, path)) {
      in_the_way.push_back(path);
    }
  }
  return in_the_way;
}

}  // namespace

TreeMove move_working_tree(const fs::path& repo, const std::string& from, const std::string& to,
                           const MergeResolution& kept) {
  TreeMove result;
  std::optional<std::string> branch;
  if (auto opened = git2_open(repo.string())) branch = head_reference(opened->get());
  if (!branch) {
    result.refused = "HEAD names no branch";
    return result;
  }
  // A file deleted here but not committed yet counts as no change to git,
  // which would write it back without a word: the move waits for the commit
  // that records the deletion.
  if (auto deleted = deletions_in_the_way(repo, from, to); !deleted.empty()) {
    result.refused = fmt::format("{} is deleted here and not committed yet", deleted.front());
    return result;
  }
  MoveRecord record{this_process(), *branch, from, to, kept};
  if (auto written = write_record(repo, record); !written) {
    result.refused = "could not write down the sync's move: " + written.error();
    return result;
  }
  ++g_moves_running;
  // `to` is a commit id: never read as an option.
  auto reset = run_git_output(repo, {"reset", "-q", "--keep", to, "--"});
  --g_moves_running;
  const std::optional<std::string> now = branch_commit(repo, *branch);
  result.moved = now == to;
  if (result.moved) {
    // Kept until this process has told what the sync kept: killed before
    // that, the next sync of any process tells it.
    record.moved = true;
    if (!record.kept.empty()) {
      (void)write_record(repo, record);
    } else {
      remove_record(repo);
    }
    return result;
  }
  // Refused before it wrote anything, or stopped half-way (killed, out of
  // time): either way the record says how to get back.
  result.refused = reset ? reset->stderr_text : reset.error();
  (void)settle(repo, record, /*cut_off=*/false);
  return result;
}

MergeResolution finish_interrupted_move(const fs::path& repo) {
  struct stat info;
  if (::lstat(record_path(repo).c_str(), &info) != 0) return {};
  std::optional<MoveRecord> record = read_record(repo);
  if (!record) return {};
  if (is_this_process(record->writer)) {
    // A move of this process on another thread is still under way; a
    // finished one was told by its sync.
    if (g_moves_running.load() > 0) return {};
    if (record->moved) {
      remove_record(repo);
      return {};
    }
  } else if (is_running(record->writer)) {
    return {};
  }
  if (record->moved) {
    print_sync_line("A sync that ended before it could tell had kept versions; naming them");
    remove_record(repo);
    return record->kept;
  }
  return settle(repo, *record, /*cut_off=*/true);
}

void forget_told_move(const fs::path& repo) {
  std::optional<MoveRecord> record = read_record(repo);
  if (record && record->moved && is_this_process(record->writer)) remove_record(repo);
}

}  // namespace penlore
