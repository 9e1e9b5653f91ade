/*
 * Asks git what the remote holds and decides whether its history may be pulled, adopted or
 * refused. A fetch fills the tracking reference, and the decision on joining histories then reads
 * that reference or a commit named by the caller. The guard comes before a merge: it may swap the
 * upstream commit for one without local-only entries, then compares incoming paths with the
 * folders ignored here. Most questions go through git runs judged by exit code and output, while
 * the guard commit is built with libgit2. The last successful fetch is remembered per thread, so
 * fetching and asking about it must happen on the same thread.
 */
#include "sync/remote_history.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "storage/files/data_layout.h"
#include "storage/files/local_only_paths.h"
#include "sync/git2_handles.h"
#include "sync/git_errors.h"
#include "sync/git_runner.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// git's empty tree: what an unrelated history is compared against.
constexpr const char* kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
constexpr const char* kGuardCommitMessage =
    "sync: keep this machine's own folders out of the repository";
// Top-level folders a Penlore data directory shares through git.
constexpr std::array<std::string_view, 8> kSharedFolders = {
    "conversations", "notes", "clips", "plans", "favorites", "claude-config", "cursor-config",
    "imports"};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}


// The lines of `text`, trimmed.
std::vector<std::string> trimmed_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(trim(line));
  return lines;
}

// The exit code of a git run; -1 when git could not run.
int exit_code(const fs::path& repo, const std::vector<std::string>& args) {
  auto run = run_git(repo, args);
  // The -1 stays apart from git's own codes: join_of_histories reads 1 from merge-base as "no
  // common commit", and a run that never happened must not pass for that.
  return run ? static_cast<int>(run->exit_code) : -1;
}

// Gives nothing both when git could not run and when it exits with an error, so callers cannot
// tell the two apart. Success with no output is an empty string instead.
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
  git_repository* r = opened->get();
  git_object* raw = nullptr;
  if (int rc = git_revparse_single(&raw, r, upstream.c_str()); rc < 0) return git2_error(rc);
  GitObjectPtr object(raw);
  git_object* raw_commit = nullptr;
  // `upstream` may be a reference name or a tag rather than a commit id, so it is peeled to the
  // commit whose tree and id are needed below.
  if (int rc = git_object_peel(&raw_commit, object.get(), GIT_OBJECT_COMMIT); rc < 0) {
    return git2_error(rc);
  }
  GitCommitPtr parent(reinterpret_cast<git_commit*>(raw_commit));
  git_tree* raw_tree = nullptr;
  if (int rc = git_commit_tree(&raw_tree, parent.get()); rc < 0) return git2_error(rc);
  GitTreePtr tree(raw_tree);

  // Each update borrows its path's characters from `paths`, which must stay unchanged until the
  // new tree is written.
  std::vector<git_tree_update> updates(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    updates[i] = {};
    updates[i].action = GIT_TREE_UPDATE_REMOVE;
    updates[i].path = paths[i].c_str();
  }
  git_oid tree_id;
  if (int rc = git_tree_create_updated(&tree_id, r, tree.get(), updates.size(), updates.data());
      rc < 0) {
    return git2_error(rc);
  }
  git_tree* raw_new_tree = nullptr;
  if (int rc = git_tree_lookup(&raw_new_tree, r, &tree_id); rc < 0) return git2_error(rc);
  GitTreePtr new_tree(raw_new_tree);
  git_signature* raw_signature = nullptr;
  if (int rc = git_signature_now(&raw_signature, kCommitAuthorName, kCommitAuthorEmail); rc < 0) {
    return git2_error(rc);
  }
  GitSignaturePtr signature(raw_signature);
  const git_commit* parents[] = {parent.get()};
  git_oid commit_id;
  // The null reference name is what keeps branches still. With `upstream` as the only parent, the
  // new commit descends from the remote's, so the removal can later be pushed as an ordinary
  // advance.
  if (int rc = git_commit_create(&commit_id, r, nullptr, signature.get(), signature.get(), nullptr,
                                 kGuardCommitMessage, new_tree.get(), 1, parents);
      rc < 0) {
    return git2_error(rc);
  }
  // libgit2 formats the id in a buffer that it reuses, so the text is copied out at once.
  return std::string(git_oid_tostr_s(&commit_id));
}

// The paths a merge of `upstream` brings in: what the remote changed since
// the common commit (everything, for an unrelated history).
std::vector<std::string> incoming_paths(const fs::path& repo, const std::string& upstream) {
  auto base = stdout_of(repo, {"merge-base", "HEAD", upstream});
  // A failed merge-base leaves the empty tree as the starting point, and the diff then lists every
  // file of `upstream` as added.
  const std::string from = base ? std::string(trim(*base)) : std::string(kEmptyTree);
  // Deletions are filtered out because they put nothing in place. Without --no-renames, a renamed
  // file would have status R and be dropped by the filter; this way its new path shows up as an
  // addition. The -z form keeps unusual names unquoted.
  auto changed = stdout_of(repo, {"diff", "--name-only", "-z", "--no-renames", "--diff-filter=AMT",
                                  from, upstream, "--"});
  return changed ? split_nul(*changed) : std::vector<std::string>();
}

// The folders git ignores in the working tree (trailing '/' cut), beyond the
// local-only ones the guard leaves out of every merge.
std::vector<std::string> ignored_folders(const fs::path& repo) {
  std::vector<std::string> folders;
  // With --directory, git names a wholly ignored folder once, as "build/", instead of listing its
  // files. The trailing slash is what tells folders from single ignored files below.
  auto listed = stdout_of(repo, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard",
                                 "--directory"});
  if (!listed) return folders;
  for (std::string& entry : split_nul(*listed)) {
    if (entry.empty() || entry.back() != '/') continue;
    entry.pop_back();
    if (!is_local_only_path(entry)) folders.push_back(std::move(entry));
  }
  return folders;
}

// The last fetch of this thread's sync.
struct FetchMemo {
  // Zero stands for no sync: a memo with it never matches, which is also how forgetting works.
  uint64_t sync = 0;
  fs::path repo;
  std::string branch;
  std::string commit;
};
thread_local FetchMemo t_fetched;

}  // namespace

bool fetched_in_this_sync(const fs::path& repo, const std::string& branch) {
  const uint64_t sync = current_sync_serial();
  if (sync == 0 || t_fetched.sync != sync || t_fetched.repo != repo || t_fetched.branch != branch) {
    return false;
  }
  // The reference is read again because something else may have moved or removed it since the
  // fetch, such as restore_tracking_ref. A missing reference compares unequal to the remembered
  // commit.
  return ref_commit(repo, remote_tracking_ref(branch)) == t_fetched.commit;
}

void forget_fetch_of_this_sync() { t_fetched = {}; }

std::string remote_tracking_ref(const std::string& branch) {
  return "refs/remotes/origin/" + branch;
}

std::optional<std::string> ref_commit(const fs::path& repo, const std::string& ref) {
  // The "^{commit}" suffix follows a tag to its commit and makes the lookup fail for anything that
  // leads to none. --end-of-options keeps a name starting with a dash from being read as an
  // option.
  auto named = stdout_of(repo, {"rev-parse", "-q", "--verify", "--end-of-options", ref + "^{commit}"});
  if (!named) return std::nullopt;
  return std::string(trim(*named));
}

FetchResult fetch_remote_branch(const fs::path& repo, const std::string& branch) {
  FetchResult result;
  // Has to be read before the fetch, which overwrites the reference; restore_tracking_ref needs
  // this value to undo it.
  result.previous = ref_commit(repo, remote_tracking_ref(branch));
  // The leading "+" lets the tracking reference follow a remote branch whose history was
  // rewritten, where a plain refspec would be rejected.
  auto run = run_git_output(repo, {"fetch", "--end-of-options", "origin",
                                   "+refs/heads/" + branch + ":" + remote_tracking_ref(branch)});
  if (!run) {
    result.status = names_network_failure(run.error()) ? FetchStatus::network : FetchStatus::failed;
    result.detail = run.error();
    return result;
  }
  // On failure the status is picked by the wording of git's messages, so a change in that wording
  // or its language would turn a missing branch or some network failures into `failed`.
  const std::string& err = run->stderr_text;
  if (run->success) {
    result.status = FetchStatus::fetched;
    if (auto commit = ref_commit(repo, remote_tracking_ref(branch))) {
      t_fetched = {current_sync_serial(), repo, branch, *commit};
    }
  } else if (contains(err, "couldn't find remote ref")) {
    result.status = FetchStatus::no_branch;
  } else if (contains(err, "Could not resolve host") || names_network_failure(err)) {
    result.status = FetchStatus::network;
  } else {
    result.status = FetchStatus::failed;
  }
  result.detail = err.empty() && !run->success ? std::string("git command failed") : err;
  return result;
}

void restore_tracking_ref(const fs::path& repo, const std::string& branch,
                          const std::optional<std::string>& previous) {
  const std::string ref = remote_tracking_ref(branch);
  if (previous) {
    // --no-deref changes the tracking reference itself, even if it is symbolic, and not the
    // reference it points to.
    run_git_ignore(repo, {"update-ref", "--no-deref", ref, *previous});
  } else {
    run_git_ignore(repo, {"update-ref", "--no-deref", "-d", ref});
  }
}

bool looks_like_penlore_tree(const fs::path& repo, const std::string& commit) {
  if (auto ignore = stdout_of(repo, {"cat-file", "blob", commit + ":.gitignore"})) {
    for (const std::string& line : trimmed_lines(*ignore)) {
      if (line == ".metadata/" || line == ".metadata" || line == "/.metadata/") return true;
    }
  }
  auto listed = stdout_of(repo, {"ls-tree", "-z", "-d", "--name-only", commit});
  if (!listed) return false;
  int shared = 0;
  for (const std::string& name : split_nul(*listed)) {
    shared += std::find(kSharedFolders.begin(), kSharedFolders.end(), name) != kSharedFolders.end();
  }
  // One familiar name is too common to prove anything: a tree with only "notes" scores 1 and
  // fails, while "notes" and "clips" score 2 and pass.
  return shared >= 2;
}

bool holds_only_setup_commits(const fs::path& repo) {
  if (exit_code(repo, {"rev-parse", "--verify", "-q", "HEAD"}) != 0) return true;
  // Far more commits than a setup and its tests make: the user's own.
  constexpr int kLooked = 64;
  auto subjects = stdout_of(repo, {"log", "--format=%s", "-n", std::to_string(kLooked), "HEAD"});
  if (!subjects) return false;
  const std::vector<std::string> lines = trimmed_lines(*subjects);
  // The log is cut at 64 entries, so a full list may hide older commits and cannot be vouched for.
  // With fewer lines, the whole history was seen.
  if (lines.size() >= static_cast<size_t>(kLooked)) return false;
  for (const std::string& subject : lines) {
    if (subject != kSetupCommitMessage && subject != kSetupReapplyCommitMessage &&
        subject != kSyncTestCommitMessage && subject != kSyncTestCleanupCommitMessage) {
      return false;
    }
  }
  return true;
}

HistoryJoin join_of_histories(const fs::path& repo, const std::string& upstream) {
  const bool has_head = exit_code(repo, {"rev-parse", "--verify", "-q", "HEAD"}) == 0;
  if (has_head) {
    if (exit_code(repo, {"merge-base", "--is-ancestor", upstream, "HEAD"}) == 0) {
      return HistoryJoin::up_to_date;
    }
    // 1: no common commit; anything else is a failure that the merge itself
    // will report.
    if (exit_code(repo, {"merge-base", "HEAD", upstream}) != 1) return HistoryJoin::related;
  }
  // Reached with no HEAD or with no common commit. Without a HEAD the first test holds by itself,
  // so the remote's tree alone decides.
  return holds_only_setup_commits(repo) && looks_like_penlore_tree(repo, upstream)
             ? HistoryJoin::adopt
             : HistoryJoin::refuse;
}

std::optional<std::string> refusal_for_new_branch(const fs::path& repo) {
  std::string branch;
  if (auto head = stdout_of(repo, {"ls-remote", "--symref", "origin", "HEAD"})) {
    for (const std::string& line : trimmed_lines(*head)) {
      constexpr std::string_view kPrefix = "ref: refs/heads/";
      if (!line.starts_with(kPrefix)) continue;
      // For "ref: refs/heads/main", a tab and "HEAD", the prefix is 16 long and the tab stands at
      // 20, so 4 characters are taken: "main".
      branch = line.substr(kPrefix.size(), line.find('\t') - kPrefix.size());
      break;
    }
  }
  // A remote may not tell which branch its HEAD names; the first branch it lists then stands in
  // for the default one.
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
  // Must be answered before the tracking reference is put back, since that may delete the very
  // name being compared.
  const bool refused = join_of_histories(repo, remote_tracking_ref(branch)) == HistoryJoin::refuse;
  restore_tracking_ref(repo, branch, fetched.previous);
  if (!refused) return std::nullopt;
  return std::string(kForeignHistoryMessage);
}

Result<GuardedUpstream> guard_local_folders(const fs::path& repo, const std::string& upstream) {
  GuardedUpstream guarded{upstream, {}, std::nullopt};
  // Given bare folder names, ls-tree prints the matching entries themselves and not their
  // contents. Only entries that exist come back, so the removal below is asked for nothing absent.
  std::vector<std::string> args = {"ls-tree", "-z", "--name-only", upstream, "--"};
  for (std::string_view folder : kLocalOnlyFolders) args.emplace_back(folder);
  auto tracked = stdout_of(repo, args);
  if (!tracked) return make_error("could not list the remote's tree at " + upstream);
  guarded.kept_local_folders = split_nul(*tracked);
  if (!guarded.kept_local_folders.empty()) {
    auto commit = commit_without(repo, upstream, guarded.kept_local_folders);
    if (!commit) return commit.err();
    guarded.commit = *commit;
  }

  // Taken from the guarded commit, not from `upstream`, so entries just left out do not count as
  // incoming.
  const std::vector<std::string> incoming = incoming_paths(repo, guarded.commit);
  if (incoming.empty()) return guarded;
  const std::vector<std::string> folders = ignored_folders(repo);
  for (const std::string& folder : folders) {
    for (const std::string& path : incoming) {
      struct stat info;
      // True also for a parent of the folder: an incoming file "a" would take the place of the
      // directory that holds the ignored "a/b".
      const bool at_folder = path == folder || folder.starts_with(path + "/");
      // A new file inside an ignored folder is let through; only a path already present here
      // counts. lstat does not follow links, so a dangling link is also seen as present.
      const bool overwrites = path.starts_with(folder + "/") &&
                              ::lstat((repo / path).c_str(), &info) == 0;
      if (!at_folder && !overwrites) continue;
      guarded.refusal = fmt::format(
          "The remote puts {} where this machine keeps {}/ of its own, which git ignores here; "
          "nothing was pulled, so that nothing in it is lost. Move {}/ out of the Penlore folder, "
          "or remove {} from the remote.",
          path, folder, folder, path);
      return guarded;
    }
  }
  return guarded;
}

}  // namespace penlore
