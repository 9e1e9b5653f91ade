#include "sync/repository_state.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <system_error>

#include "storage/files/files.h"
#include "storage/files/git_folder.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_dir_flush.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_runner.h"
#include "sync/git/stale_locks.h"
#include "sync/index_rebuild.h"
#include "sync/repository_damage.h"
#include "sync/logs.h"
#include "sync/progress.h"
#include "sync/working_tree/working_tree_move.h"
#include "utils/home.h"
#include "utils/path_text.h"
#include "utils/text_file.h"
#include "utils/unique_fd.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

using SO = StateOwner;
using SA = StateAction;

// Either backend's stopped rebase. Its --abort puts the branch back the way
// `git reset --hard` does: what was typed since it stopped goes too, also
// in notes the rebase did not touch.
constexpr std::string_view kRebaseAnswer = window_text(
    "A rebase stopped in {folder}: finish it with `git rebase --continue`, or end it with `git "
    "rebase --abort`, which also drops every change written in the folder since the rebase "
    "stopped, in any note (copy what you want to keep first), then sync again.");

// One row per state, in the enum's order, which is the order they are read
// in: a stopped operation is named before the HEAD on no branch it leaves.
constexpr RepoStateRow kRepoStates[] = {
    // git refuses such a folder (CVE-2022-24765), and the library as well,
    // in words that name no cause: first, since nothing else can be read.
    {RepoState::foreign_owner, "a folder of another user's", SO::user, SA::refuse,
     window_text("git refuses {folder}: it belongs to another user (\"detected dubious "
                 "ownership\"). If it is yours to use, run `git config --global --add "
                 "safe.directory {path}`, then sync again.")},
    {RepoState::rebase_stopped, "a rebase stopped", SO::user, SA::refuse, kRebaseAnswer},
    {RepoState::rebase_apply_stopped, "a rebase stopped", SO::user, SA::refuse, kRebaseAnswer},
    {RepoState::am_stopped, "a `git am` stopped", SO::user, SA::refuse,
     window_text("A `git am` stopped in {folder}: finish it with `git am --continue` or end it "
                 "with `git am --abort`, then sync again.")},
    {RepoState::merge_stopped, "a merge stopped", SO::user, SA::refuse,
     // Its --abort keeps what was written in other notes, not in those the
     // merge stopped on.
     window_text("A merge stopped in {folder}: resolve each conflict, mark it with `git add` and "
                 "finish the merge with `git commit`, or end it with `git merge --abort`, which "
                 "drops what was written in the notes it stopped on, then sync again.")},
    {RepoState::cherry_pick_stopped, "a cherry-pick stopped", SO::user, SA::refuse,
     window_text("A cherry-pick stopped in {folder}: resolve each conflict, mark it with `git add` "
                 "and finish it with `git cherry-pick --continue`, or end it with `git cherry-pick "
                 "--abort`, then sync again.")},
    {RepoState::revert_stopped, "a revert stopped", SO::user, SA::refuse,
     window_text("A revert stopped in {folder}: resolve each conflict, mark it with `git add` and "
                 "finish it with `git revert --continue`, or end it with `git revert --abort`, "
                 "then sync again.")},
    {RepoState::bisecting, "a bisect under way", SO::user, SA::refuse,
     window_text(
         "A bisect is under way in {folder}: end it with `git bisect reset`, then sync again.")},
    // A live git holds the index, or is under way with a change of the
    // user's (a `git commit` waiting for its editor holds no lock, and fails
    // with the user's message lost when the branch moved meanwhile): what it
    // writes is the user's. Its lock is never removed (stale_locks.h).
    {RepoState::git_at_work, "a git process at work", SO::user, SA::refuse,
     window_text("Another git process is at work in {folder} (a `git commit` waiting for its "
                 "editor, say): let it finish, then sync again.")},
    // A commit checked out by hand to look at an old version. A commit made
    // there is on no branch, gone from every tree at the next checkout, and
    // its push would be refused for ever.
    {RepoState::detached_head, "HEAD on no branch", SO::user, SA::refuse,
     window_text("Not synced: HEAD names no branch (a commit was checked out by hand), so nothing "
                 "was committed, pulled or pushed, and what was written here stays in the folder. "
                 "Run `git checkout {branch}` in {folder}, then sync again.")},
    // What a power cut or a disk left broken in git's own files is nobody's
    // doing, and no sync can tell what it held: refused, named.
    {RepoState::damaged_repository, "a damaged repository", SO::nobody, SA::refuse,
     kDamagedRepositoryAnswer},
    // git writes these forms of the index, which the library this program
    // commits with cannot read. Rebuilt from the last commit, the index
    // would lose the user's sparse set and every file outside it would be
    // committed as deleted: the user turns the form off the way git says.
    {RepoState::sparse_index, "a sparse index", SO::user, SA::refuse,
     window_text("The index of {folder} (.git/index) is a sparse index, which Penlore cannot "
                 "read: run `git sparse-checkout reapply --no-sparse-index` there to keep the "
                 "sparse checkout with a full index, then sync again.")},
    {RepoState::split_index, "a split index", SO::user, SA::refuse,
     window_text("The index of {folder} (.git/index) is split in two files (`git update-index "
                 "--split-index`), which Penlore cannot read: run `git update-index "
                 "--no-split-index` there, then sync again.")},
    // An empty index is what a power cut can leave of one being written.
    {RepoState::damaged_index, "an index that cannot be read", SO::nobody, SA::rebuild_index, ""},
    // A conflicted `git stash pop`, `git checkout -m`, `git apply --3way`:
    // git itself refuses to commit such an index.
    {RepoState::unmerged_entries, "conflicts left in the index", SO::user, SA::refuse,
     window_text("Conflicts git left unresolved stand in {paths} in {folder} (after a `git stash "
                 "pop`, say): resolve each and mark it with `git add`, then sync again.")},
    {RepoState::stale_index_lock, "the lock file of a git that was killed", SO::nobody,
     SA::settle_lock, ""},
    {RepoState::interrupted_move, "a move of the sync's own, cut off", SO::sync, SA::finish_own,
     ""},
    {RepoState::interrupted_index_rebuild, "a rebuild of the index of the sync's own, cut off",
     SO::sync, SA::finish_own, ""},
};

constexpr bool one_repo_state_row_per_state_in_order() {
  if (std::size(kRepoStates) != static_cast<size_t>(RepoState::count)) return false;
  for (size_t i = 0; i < std::size(kRepoStates); ++i) {
    const RepoStateRow& row = kRepoStates[i];
    if (row.state != static_cast<RepoState>(i) || row.what.empty()) return false;
    // A user's state is refused with its way out, and so is damage nobody
    // can mend by rule; the sync's own states are always settled.
    if (row.owner == SO::user && row.action != SA::refuse) return false;
    if (row.owner == SO::sync && row.action != SA::finish_own) return false;
    if ((row.action == SA::refuse) == row.answer.empty()) return false;
  }
  return true;
}
static_assert(one_repo_state_row_per_state_in_order(),
              "every RepoState needs its row in kRepoStates, in order; a user's state is refused "
              "with an answer, the sync's own is settled");

// Said after every refusal: nothing moved.
constexpr std::string_view kNothingMoved = window_text(
    "{} Nothing was committed, pulled or pushed, and what was written here stays in the folder.");

// Up to `size` bytes from the start of `path`; nothing when it cannot be read.
std::optional<std::string> head_bytes(const fs::path& path, size_t size) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Why git's index of `git_dir` is no index, by its size and header; nothing
// when it looks whole (or is absent, as before the first commit).
std::optional<std::string> index_header_damage(const fs::path& git_dir) {
  const fs::path index = git_dir / "index";
  struct stat info;
  if (::stat(index.c_str(), &info) != 0) return std::nullopt;
  if (info.st_size == 0) return std::string("was empty, as a power cut can leave it");
  // "DIRC", a version of 2 to 4, an entry count, and a checksum at the end.
  constexpr size_t kHeader = 12, kChecksum = 20;
  const std::optional<std::string> header = head_bytes(index, kHeader);
  const bool whole = header && header->size() == kHeader && header->starts_with("DIRC") &&
                     header->compare(4, 3, std::string(3, '\0')) == 0 && (*header)[7] >= 2 &&
                     (*header)[7] <= 4 && static_cast<size_t>(info.st_size) >= kHeader + kChecksum;
  if (whole) return std::nullopt;
  return std::string("was not an index");
}

// Whether the library refuses the index of `git_dir` for git's mandatory
// extension `signature` ("sdir" of a sparse index, "link" of a split one).
bool index_holds_unread_extension(const fs::path& git_dir, std::string_view signature) {
  git2_init();
  git_index* raw = nullptr;
  const int rc = git_index_open(&raw, (git_dir / "index").c_str());
  GitIndexPtr index(raw);
  if (rc >= 0) return false;
  const std::string message = git2_error(rc).message;
  git_error_clear();
  return message.find("extension") != std::string::npos &&
         message.find("'" + std::string(signature) + "'") != std::string::npos;
}

bool has_shared_index_file(const fs::path& git_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(git_dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (it->path().filename().string().starts_with("sharedindex.")) return true;
  }
  return false;
}

// Whether git's safe.directory (in the user's or the system's configuration,
// where git reads it) names `repo`, or every folder ("*").
bool named_safe_directory(const fs::path& repo) {
  git2_init();
  git_config* raw = nullptr;
  if (git_config_open_default(&raw) < 0) return false;
  GitConfigPtr config(raw);
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(repo, ec);
  bool named = false;
  git_config_iterator* raw_values = nullptr;
  if (git_config_multivar_iterator_new(&raw_values, config.get(), "safe.directory", nullptr) == 0) {
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, raw_values) == 0) {
      const std::string value = entry->value ? entry->value : "";
      // An empty value clears the ones before it.
      if (value.empty()) named = false;
      if (value == "*" || fs::path(value) == repo || fs::path(value) == canonical) named = true;
    }
    git_config_iterator_free(raw_values);
  }
  git_error_clear();
  return named;
}

// Whether git refuses `repo` for its owner: the folder, or its git folder,
// belongs to another user than this process's (root run through sudo
// counts as the user who ran it), and safe.directory does not name it.
bool owned_by_another_user(const fs::path& repo, const fs::path& git_dir) {
  uid_t self = ::geteuid();
  if (self == 0) {
    if (const char* sudo = std::getenv("SUDO_UID")) self = static_cast<uid_t>(std::atol(sudo));
  }
  struct stat info;
  bool foreign = false;
  for (const fs::path& folder : {repo, git_dir}) {
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid != self) {
      foreign = true;
    }
  }
  return foreign && !named_safe_directory(repo);
}

bool is_present(const fs::path& repo, const fs::path& git_dir, RepoState state) {
  switch (state) {
    case RepoState::foreign_owner: return owned_by_another_user(repo, git_dir);
    case RepoState::rebase_stopped: return entry_exists(git_dir / "rebase-merge");
    case RepoState::rebase_apply_stopped:
      return entry_exists(git_dir / "rebase-apply") &&
             !entry_exists(git_dir / "rebase-apply" / "applying");
    case RepoState::am_stopped: return entry_exists(git_dir / "rebase-apply" / "applying");
    case RepoState::merge_stopped: return entry_exists(git_dir / "MERGE_HEAD");
    case RepoState::cherry_pick_stopped:
    case RepoState::revert_stopped: {
      const bool reverting = state == RepoState::revert_stopped;
      if (entry_exists(git_dir / (reverting ? "REVERT_HEAD" : "CHERRY_PICK_HEAD"))) return true;
      // A sequence of picks or reverts, stopped between two of them.
      if (entry_exists(git_dir / "REVERT_HEAD") || entry_exists(git_dir / "CHERRY_PICK_HEAD"))
        return false;
      const std::optional<std::string> todo = head_bytes(git_dir / "sequencer" / "todo", 64);
      if (!todo && !entry_exists(git_dir / "sequencer")) return false;
      return (todo && todo->starts_with("revert")) == reverting;
    }
    case RepoState::bisecting: return entry_exists(git_dir / "BISECT_START");
    case RepoState::git_at_work:
      return (entry_exists(git_dir / "index.lock") && git_process_running_in(repo)) ||
             git_changing_repository_in(repo);
    case RepoState::detached_head: {
      // A link (an old layout) or a "ref: " line names a branch.
      struct stat info;
      if (::lstat((git_dir / "HEAD").c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
      const std::optional<std::string> head = head_bytes(git_dir / "HEAD", 5);
      return head && head->size() == 5 && *head != "ref: ";
    }
    case RepoState::damaged_repository: return !repository_damage(repo, git_dir).empty();
    case RepoState::sparse_index:
      return entry_exists(git_dir / "info" / "sparse-checkout") &&
             index_holds_unread_extension(git_dir, "sdir");
    case RepoState::split_index:
      return has_shared_index_file(git_dir) && index_holds_unread_extension(git_dir, "link");
    case RepoState::damaged_index: return index_header_damage(git_dir).has_value();
    case RepoState::unmerged_entries: return false;  // told by the index itself (unmerged_refusal)
    case RepoState::stale_index_lock:
      return entry_exists(git_dir / "index.lock") && !git_process_running_in(repo);
    case RepoState::interrupted_move: return entry_exists(git_dir / kMoveRecordFile);
    case RepoState::interrupted_index_rebuild:
      return entry_exists(git_dir / kIndexRebuildRecordFile);
    case RepoState::count: break;
  }
  return false;
}

std::string answer_of(const RepoStateRow& row, const fs::path& repo, const std::string& paths) {
  std::string branch = "main";
  if (row.state == RepoState::detached_head) {
    if (auto configured = configured_branch(repo)) branch = *configured;
  }
  // The folder is named from the home; a command to run names it whole.
  std::string answer = fmt::format(
      fmt::runtime(row.answer), fmt::arg("folder", shown_text(home_relative_text(repo))),
      fmt::arg("path", repo.string()), fmt::arg("branch", branch),
      fmt::arg("paths", shown_text(paths)));
  // The HEAD's answer says it in its own words.
  if (row.state != RepoState::detached_head)
    answer = fmt::format(fmt::runtime(kNothingMoved), answer);
  return answer;
}

// The first three of `items`, and how many more there are.
std::string first_few(const std::vector<std::string>& items, std::string_view separator) {
  constexpr size_t kNamed = 3;
  std::string named;
  for (size_t i = 0; i < items.size() && i < kNamed; ++i) {
    if (!named.empty()) named += separator;
    named += items[i];
  }
  if (items.size() > kNamed) named += fmt::format(" and {} more", items.size() - kNamed);
  return named;
}

// The answer of the first of `states` that is refused, told in the log.
std::optional<std::string> first_refusal(const fs::path& repo,
                                         const std::vector<RepoState>& states) {
  for (RepoState state : states) {
    const RepoStateRow& row = repo_state_row(state);
    if (row.action != SA::refuse) continue;
    const std::string paths = state == RepoState::damaged_repository
                                  ? first_few(repository_damage(repo, git_dir_of(repo)), "; ")
                                  : std::string();
    std::string answer = answer_of(row, repo, paths);
    print_sync_line(answer);
    return answer;
  }
  return std::nullopt;
}

}  // namespace

const RepoStateRow& repo_state_row(RepoState state) {
  return kRepoStates[static_cast<size_t>(state)];
}

std::vector<RepoState> read_repo_states(const fs::path& repo) {
  const fs::path git_dir = git_dir_of(repo);
  std::vector<RepoState> found;
  for (const RepoStateRow& row : kRepoStates) {
    if (is_present(repo, git_dir, row.state)) found.push_back(row.state);
  }
  return found;
}

std::optional<std::string> user_state_refusal(const fs::path& repo) {
  return first_refusal(repo, read_repo_states(repo));
}

SettledState settle_repo_state(const fs::path& repo) {
  SettledState settled;
  const std::vector<RepoState> states = read_repo_states(repo);
  // A state of the user's refuses before anything else is done.
  settled.refusal = first_refusal(repo, states);
  if (settled.refusal) return settled;
  for (RepoState state : states) {
    switch (repo_state_row(state).action) {
      case SA::rebuild_index:
        settled.repaired = rebuild_damaged_index(repo) || settled.repaired;
        break;
      case SA::finish_own:
        // The sync's own move is finished below, after every other state.
        if (state == RepoState::interrupted_index_rebuild) {
          (void)settle_cut_off_rebuild(git_dir_of(repo));
        }
        break;
      case SA::refuse:
      case SA::settle_lock:
        // The caller ran the stale lock rules: one still here is fresh, of
        // a commit of this process at work.
        break;
    }
  }
  // The sync's own move, when one was cut off, is finished or undone here;
  // the changes that wait for a folder to come back are written back with it.
  settled.kept = finish_interrupted_move(repo);
  return settled;
}

std::optional<std::string> unmerged_refusal(const fs::path& repo, git_index* index) {
  if (!git_index_has_conflicts(index)) return std::nullopt;
  std::set<std::string> paths;
  git_index_conflict_iterator* raw = nullptr;
  if (git_index_conflict_iterator_new(&raw, index) == 0) {
    const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, raw) == 0) {
      for (const git_index_entry* entry : {ancestor, ours, theirs}) {
        if (entry) paths.insert(entry->path);
      }
    }
    git_index_conflict_iterator_free(raw);
  }
  git_error_clear();
  std::string answer = answer_of(repo_state_row(RepoState::unmerged_entries), repo,
                                 first_few({paths.begin(), paths.end()}, ", "));
  print_sync_line(answer);
  return answer;
}

bool rebuild_damaged_index(const fs::path& repo) {
  const fs::path git_dir = git_dir_of(repo);
  std::optional<std::string> damage = index_header_damage(git_dir);
  if (!damage) {
    if (!entry_exists(git_dir / "index")) return false;
    git_index* raw = nullptr;
    const int rc = git_index_open(&raw, (git_dir / "index").c_str());
    GitIndexPtr index(raw);
    if (rc >= 0) return false;
    const std::string message = git2_error(rc).message;
    // A form of git's own that the library does not know (the states above
    // name those of today): whole to git, and what it holds (the user's
    // bits) would not be in a rebuilt one.
    if (message.find("unsupported mandatory extension") != std::string::npos) return false;
    damage = "could not be read: " + message;
  }
  const std::string shown = shown_text(repo.string());
  if (Status written = rebuild_index_of_head(repo, git_dir); !written) {
    print_sync_line(fmt::format("The index of {} (.git/index) {}, and it could not be rebuilt: {}",
                                shown, *damage, written.error()));
    return false;
  }
  const std::string told = fmt::format(
      "The index of {} (.git/index) {}; it was rebuilt from the last commit, and every file of "
      "the folder stands as it was.",
      shown, *damage);
  print_sync_line(told);
  write_sync_log("index", true, told, std::nullopt);
  return true;
}

}  // namespace penlore
