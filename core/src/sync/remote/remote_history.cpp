/*
 * Fetches the remote's branch and decides from commits and trees alone, without touching the
 * working tree, whether and how that commit may come in. A caller runs fetch_remote_branch, which
 * returns what the tracking reference held before, and hands that value to admit_fetched_branch;
 * admit_remote then compares the two histories and, for one it lets in, swaps the commit for one
 * without this machine's own folders where needed. The tracking reference is the shared state: a
 * fetch overwrites it, and a refusal or a mere look puts it back. Two notes outlive a call: the
 * last fetch, kept per thread, and the URL last synced with, kept in a file in git's directory.
 */
#include "sync/remote/remote_history.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "storage/files/data_layout.h"
#include "storage/files/git_folder.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_errors.h"
#include "sync/git/git_runner.h"
#include "sync/working_tree/path_kinds.h"
#include "utils/text_file.h"
#include "utils/text_search.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr const char* kGuardCommitMessage =
    "sync: keep this machine's own folders out of the repository";
// Top-level folders a Penlore data directory shares through git.
constexpr std::array<std::string_view, 8> kSharedFolders = {
    "conversations", "notes", "clips", "plans", "favorites", "claude-config", "cursor-config",
    "imports"};


// The lines of `text`, trimmed.
std::vector<std::string> trimmed_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(trim(line));
  return lines;
}

// The exit code of a git run; -1 when git could not run.
int exit_code(const fs::path& repo, const std::vector<std::string>& args) {
  auto run = run_git(repo, args);
  return run ? static_cast<int>(run->exit_code) : -1;
}

// Gives nothing both when git could not run and when it exited with an error, so a caller cannot
// tell a missing object from a failed run.
std::optional<std::string> stdout_of(const fs::path& repo, const std::vector<std::string>& args) {
  auto run = run_git(repo, args);
  if (!run || run->exit_code != 0) return std::nullopt;
  return std::move(run->stdout_bytes);
}

// A commit on top of `upstream` without the entries at `paths` (no
// reference moves); its id.
Result<std::string> commit_without(const fs::path& repo, const std::string& upstream,
                                   const std::vector<std::string>& paths) {
  auto opened = git2_open(repo.string());
  if (!opened) return opened.err();
  git_repository* objects = opened->get();
  auto tree = commit_tree_id(objects, upstream);
  if (!tree) return tree.err();
  std::vector<TreeChange> removals;
  // A change without an entry stands for a removal.
  for (const std::string& path : paths) removals.push_back({path, std::nullopt});
  auto without = update_tree(objects, *tree, removals);
  if (!without) return without.err();
  // With `upstream` as the only parent, the remote's commit stays an ancestor of whatever is built
  // on this one, so a later push needs no force.
  return create_commit(objects, *without, {upstream}, kGuardCommitMessage);
}



// The last fetch of this thread's sync.
struct FetchMemo {
  uint64_t sync = 0;
  fs::path repo;
  std::string branch;
  std::string commit;
};
// Per thread, so a sync never takes the fetch of one running on another thread for its own.
thread_local FetchMemo t_fetched;

}  // namespace

bool fetched_in_this_sync(const fs::path& repo, const std::string& branch) {
  const uint64_t sync = current_sync_serial();
  // Serial 0 means that no sync is running. A fetch made then is noted under 0 too, and without
  // the first test a later call outside a sync would match it.
  if (sync == 0 || t_fetched.sync != sync || t_fetched.repo != repo || t_fetched.branch != branch) {
    return false;
  }
  // The note alone is not enough, since the reference may have been put back after the fetch. If
  // it held A, the fetch brought B and B was refused, it holds A again and the answer is false.
  return ref_commit(repo, remote_tracking_ref(branch)) == t_fetched.commit;
}

// The serial falls back to 0, which fetched_in_this_sync matches with no running sync.
void forget_fetch_of_this_sync() { t_fetched = {}; }

bool holds_fetch_of_this_sync(const fs::path& repo, const std::string& branch) {
  if (!fetched_in_this_sync(repo, branch)) return false;
  auto opened = git2_open(repo.string());
  if (!opened) return false;
  git_oid head, fetched;
  // A HEAD without a commit yet fails here and counts as not holding the fetch.
  if (git_reference_name_to_id(&head, opened->get(), "HEAD") < 0 ||
      git_oid_fromstr(&fetched, t_fetched.commit.c_str()) < 0) {
    return false;
  }
  // libgit2 does not count a commit as its own descendant, so equality is tested apart. The call
  // returns a negative number on an error, hence the comparison with 1 rather than a plain truth
  // test.
  return git_oid_equal(&head, &fetched) ||
         git_graph_descendant_of(opened->get(), &head, &fetched) == 1;
}

std::string remote_tracking_ref(const std::string& branch) {
  return "refs/remotes/origin/" + branch;
}

std::optional<std::string> ref_commit(const fs::path& repo, const std::string& ref) {
  // In the process: a sync asks this several times, each a git process of
  // its own before.
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;
  return resolve_commit(opened->get(), ref);
}

FetchResult fetch_remote_branch(const fs::path& repo, const std::string& branch) {
  FetchResult result;
  // Must be read before the fetch, which overwrites the reference.
  result.previous = ref_commit(repo, remote_tracking_ref(branch));
  // The leading "+" lets the reference move even when the new commit does not descend from the old
  // one. Without it git would reject a rewritten branch, and admit_remote would never get to judge
  // it.
  auto run = run_git_output(repo, {"fetch", "--end-of-options", "origin",
                                   "+refs/heads/" + branch + ":" + remote_tracking_ref(branch)});
  if (!run) {
    result.status = names_network_failure(run.error()) ? FetchStatus::network : FetchStatus::failed;
    result.detail = run.error();
    return result;
  }
  const std::string& err = run->stderr_text;
  if (run->success) {
    result.status = FetchStatus::fetched;
    if (auto commit = ref_commit(repo, remote_tracking_ref(branch))) {
      // Noted only once the reference resolves, because fetched_in_this_sync compares the two.
      t_fetched = {current_sync_serial(), repo, branch, *commit};
    }
  } else if (contains(err, "couldn't find remote ref")) {
    result.status = FetchStatus::no_branch;
  } else if (contains(err, "Could not resolve host") || names_network_failure(err)) {
    result.status = FetchStatus::network;
  } else {
    result.status = FetchStatus::failed;
  }
  // A failure always carries some text; a success may leave the detail empty.
  result.detail = err.empty() && !run->success ? std::string("git command failed") : err;
  return result;
}

namespace {

// Puts the tracking reference of `branch` back to `previous` (removes it
// when there was none).
void restore_tracking_ref(const fs::path& repo, const std::string& branch,
                          const std::optional<std::string>& previous) {
  const std::string ref = remote_tracking_ref(branch);
  if (previous) {
    // With --no-deref the reference itself is written, even if it is a symbolic one, and not the
    // one it points to.
    run_git_ignore(repo, {"update-ref", "--no-deref", ref, *previous});
  } else {
    run_git_ignore(repo, {"update-ref", "--no-deref", "-d", ref});
  }
}

constexpr const char* kSyncedRemoteFile = "penlore-synced-remote";

std::optional<std::string> origin_url(const fs::path& repo) {
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;
  git_remote* raw = nullptr;
  if (git_remote_lookup(&raw, opened->get(), "origin") < 0) return std::nullopt;
  GitRemotePtr remote(raw);
  const char* url = git_remote_url(remote.get());
  if (!url) return std::nullopt;
  // The characters belong to the remote, which is freed on return, so they are copied out.
  return std::string(url);
}

}  // namespace

void remember_synced_remote(const fs::path& repo) {
  const std::optional<std::string> url = origin_url(repo);
  if (!url) return;
  const fs::path file = git_dir_of(repo) / kSyncedRemoteFile;
  auto noted = read_file_bytes(file);
  if (noted && *noted == *url) return;
  (void)write_file_atomically(file, *url);
}

bool synced_with_remote_before(const fs::path& repo) {
  const std::optional<std::string> url = origin_url(repo);
  auto noted = read_file_bytes(git_dir_of(repo) / kSyncedRemoteFile);
  // The URLs are compared byte for byte: the same repository reached over https instead of ssh
  // counts as another remote until remember_synced_remote notes the new URL.
  return url && noted && *noted == *url;
}

bool looks_like_penlore_tree(const fs::path& repo, const std::string& commit) {
  if (auto ignore = stdout_of(repo, {"cat-file", "blob", commit + ":.gitignore"})) {
    for (const std::string& line : trimmed_lines(*ignore)) {
      std::string_view rule = line;
      // One slash is dropped at each end, so "/.metadata/", ".metadata/" and ".metadata" all read
      // as the same rule.
      if (rule.starts_with('/')) rule.remove_prefix(1);
      if (rule.ends_with('/')) rule.remove_suffix(1);
      if (rule == kMetadataFolder) return true;
    }
  }
  // With -d and no recursion only top-level folders are listed, so a plain file called "notes"
  // does not count. -z keeps git from quoting unusual names.
  auto listed = stdout_of(repo, {"ls-tree", "-z", "-d", "--name-only", commit});
  if (!listed) return false;
  int shared = 0;
  for (const std::string& name : split_nul(*listed)) {
    shared += std::find(kSharedFolders.begin(), kSharedFolders.end(), name) != kSharedFolders.end();
  }
  // One shared name proves little, as many projects have a "notes" folder: "notes" and "src" count
  // 1 and fail, "notes" and "plans" count 2 and pass.
  return shared >= 2;
}

bool holds_only_setup_commits(const fs::path& repo) {
  if (exit_code(repo, {"rev-parse", "--verify", "-q", "HEAD"}) != 0) return true;
  // Far more commits than a setup and its tests make: the user's own.
  constexpr int kLooked = 64;
  auto subjects = stdout_of(repo, {"log", "--format=%s", "-n", std::to_string(kLooked), "HEAD"});
  // When the log cannot be read the answer is no, because a yes opens the way to adoption.
  if (!subjects) return false;
  const std::vector<std::string> lines = trimmed_lines(*subjects);
  // A full 64 lines may mean that older commits were cut off, so the history counts as the user's
  // even if each subject seen is a setup one.
  if (lines.size() >= static_cast<size_t>(kLooked)) return false;
  for (const std::string& subject : lines) {
    if (subject != kSetupCommitMessage && subject != kSetupReapplyCommitMessage &&
        subject != kSyncTestCommitMessage && subject != kSyncTestCleanupCommitMessage) {
      return false;
    }
  }
  return true;
}

namespace {

// Makes `upstream` safe to take in: the remote's entries at the paths whose
// kind takes them out of what comes in (path_kinds.h: the local-only
// folders ".metadata", ".ssh", ".backups", "editor-anonymous") are never
// merged. When the remote tracks any, a commit on top of `upstream` that
// removes them is made (no reference moves) and taken instead, so that the
// merge leaves this machine's folders alone and the push takes the entries
// out of the remote. What the remote changes where a path of another kind
// stands here is the move's to decide (move_plan.h): it waits there.
Status take_out_local_folders(const fs::path& repo, git_repository* objects,
                              const std::string& upstream, Admission& guarded) {
  guarded.commit = upstream;
  auto tree = commit_tree_id(objects, upstream);
  if (!tree) return make_error("could not read the remote's tree at " + upstream);
  const PathKinds kinds(repo);
  for (std::string_view folder : kLocalOnlyFolders) {
    const std::string path(folder);
    const std::optional<PathKind> kind = kinds.named(path);
    if (kind && path_kind_row(*kind).guard == GuardRule::taken_out &&
        tree_entry(objects, *tree, path)) {
      guarded.kept_local_folders.push_back(path);
    }
  }
  std::sort(guarded.kept_local_folders.begin(), guarded.kept_local_folders.end());
  // The usual case: nothing to remove, so no commit is made and the fetched one is taken as it is.
  if (guarded.kept_local_folders.empty()) return ok_status();
  auto commit = commit_without(repo, upstream, guarded.kept_local_folders);
  if (!commit) return commit.err();
  guarded.commit = *commit;
  return ok_status();
}

}  // namespace

Result<Admission> admit_remote(const fs::path& repo, const std::string& upstream,
                               const std::optional<std::string>& previous) {
  auto opened = git2_open(repo.string());
  if (!opened) return opened.err();
  git_repository* objects = opened->get();
  Admission admission;
  // Resolved once to an id, so every later step judges the same commit even if the reference
  // moves.
  const std::optional<std::string> fetched = resolve_commit(objects, upstream);
  if (!fetched) return make_error("no commit at " + upstream);
  admission.commit = *fetched;
  const std::optional<std::string> head = resolve_commit(objects, "HEAD");
  std::optional<std::string> base;
  if (head) {
    // Returns before the local-only folders are looked at, since nothing comes in.
    if (is_ancestor_commit(objects, *fetched, *head)) {
      admission.kind = AdmissionKind::up_to_date;
      return admission;
    }
    auto common = merge_base(objects, *head, *fetched);
    if (!common) return common.err();
    base = *common;
  }
  // The base tells the two apart. With HEAD at A and the remote at A-B, the base is A, HEAD
  // itself: a fast-forward. With a local commit X on A, the base A is not X: a merge. Without a
  // HEAD there is no base, and only adoption or a refusal is left.
  if (base) {
    admission.kind = *base == *head ? AdmissionKind::fast_forward : AdmissionKind::merge;
  } else if (holds_only_setup_commits(repo) && looks_like_penlore_tree(repo, *fetched)) {
    admission.kind = AdmissionKind::adopt;
  } else {
    admission.kind = AdmissionKind::refused;
    // Tested before the tree's looks, because a rewritten Penlore remote looks like a Penlore tree
    // too. If `previous` equals the fetched commit, this fetch replaced nothing and the cause is
    // another one.
    if (head && previous && *previous != *fetched && synced_with_remote_before(repo)) {
      admission.cause = RefusalCause::rewritten;
      admission.refusal = kRewrittenHistoryMessage;
    } else if (looks_like_penlore_tree(repo, *fetched)) {
      admission.cause = RefusalCause::another_penlore_history;
      admission.refusal = kAnotherPenloreHistoryMessage;
    } else {
      admission.cause = RefusalCause::another_project;
      admission.refusal = kAnotherProjectMessage;
    }
    return admission;
  }
  // The kind was decided on the fetched commit and still holds if this replaces it: the new commit
  // descends from the fetched one.
  if (auto guarded = take_out_local_folders(repo, objects, *fetched, admission); !guarded) {
    return guarded.err();
  }
  return admission;
}

std::optional<Admission> refusal_for_new_branch(const fs::path& repo) {
  std::string branch;
  if (auto head = stdout_of(repo, {"ls-remote", "--symref", "origin", "HEAD"})) {
    for (const std::string& line : trimmed_lines(*head)) {
      constexpr std::string_view kPrefix = "ref: refs/heads/";
      if (!line.starts_with(kPrefix)) continue;
      // For "ref: refs/heads/main", a tab and "HEAD", the prefix is 16 characters and the tab
      // stands at 20, so 4 characters are taken: "main".
      branch = line.substr(kPrefix.size(), line.find('\t') - kPrefix.size());
      break;
    }
  }
  // The remote named no branch as its HEAD, so the first branch it lists stands in.
  if (branch.empty()) {
    auto heads = stdout_of(repo, {"ls-remote", "--heads", "origin"});
    if (!heads) return std::nullopt;
    for (const std::string& line : trimmed_lines(*heads)) {
      constexpr std::string_view kHeads = "refs/heads/";
      const size_t at = line.find(kHeads);
      if (at == std::string::npos) continue;
      branch = line.substr(at + kHeads.size());
      break;
    }
  }
  // An empty remote: the push fills it.
  if (branch.empty() || !is_valid_branch_name(branch)) return std::nullopt;
  // Fetched to be looked at only: the tracking reference is put back either
  // way.
  const FetchResult fetched = fetch_remote_branch(repo, branch);
  if (fetched.status != FetchStatus::fetched) return std::nullopt;
  auto admission = admit_fetched_branch(repo, branch, fetched.previous, /*look_only=*/true);
  if (!admission || admission->kind != AdmissionKind::refused) return std::nullopt;
  return std::move(*admission);
}

Result<Admission> admit_fetched_branch(const fs::path& repo, const std::string& branch,
                                       const std::optional<std::string>& previous,
                                       bool look_only) {
  auto admission = admit_remote(repo, remote_tracking_ref(branch), previous);
  if (look_only || (admission && admission->kind == AdmissionKind::refused)) {
    // Putting the reference back also keeps the cause right next time. Say it held A and the
    // remote was rewritten to B: left at B, the next fetch would report B as `previous`, equal to
    // what it fetched, and the refusal would no longer be `rewritten`. The admission stays usable,
    // as it holds a commit id and not the reference.
    restore_tracking_ref(repo, branch, previous);
  }
  return admission;
}

}  // namespace penlore
