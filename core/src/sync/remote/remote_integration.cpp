#include "sync/remote/remote_integration.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>

#include "storage/files/local_only_paths.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_runner.h"
#include "sync/logs.h"
#include "sync/machine_name.h"
#include "sync/progress.h"
#include "sync/merge/remote_wins_merge.h"
#include "sync/remote/repo_setup.h"
#include "sync/merge/tree_merge.h"
#include "sync/working_tree/working_tree_move.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The paths of the versions a result would lose, for the log.
std::string lost_paths(const MergeResolution& kept) {
  std::string text;
  for (const KeptEntry& entry : kept.entries) {
    if (entry.kind != KeptKind::local_copy && entry.kind != KeptKind::other_copy) continue;
    if (!text.empty()) text += ", ";
    text += entry.original;
  }
  return text;
}

bool has_copies(const MergeResolution& kept) {
  for (const KeptEntry& entry : kept.entries) {
    if (entry.kind == KeptKind::local_copy || entry.kind == KeptKind::other_copy) return true;
  }
  return false;
}

// A result and what it kept, or why none was made.
struct Built {
  std::string commit;
  MergeResolution kept;
};

// The remote-wins merge of `merged`: conflicts resolved, then every version
// the result does not carry kept as a copy, with the guard against
// conflict markers (remote_wins_merge.h).
Result<KeptTree> remote_wins(const fs::path& repo, git_repository* objects, const TreeMerge& merged,
                             CarryChecker& checker) {
  auto resolved = resolve_conflicts(objects, merged, checker);
  if (!resolved) return resolved.err();
  return keep_versions_unmarked(repo, objects, std::move(*resolved), checker);
}

// A result that git made without conflicts, judged: why it may not stand
// (it drops a version, or holds conflict markers no version had), or what
// the check found to tell (a file at two names).
struct Judged {
  std::optional<std::string> refusal;
  MergeResolution kept;
};

Result<Judged> judge_clean_result(const fs::path& repo, git_repository* objects,
                                  const std::string& tree, CarryChecker& checker) {
  auto checked = keep_uncarried_versions(repo, objects, tree, checker);
  if (!checked) return checked.err();
  if (has_copies(checked->kept)) {
    return Judged{"would drop what was written in " + lost_paths(checked->kept), {}};
  }
  auto marked = files_with_new_conflict_markers(repo, objects, checker.sides(), tree, {});
  if (!marked) return marked.err();
  if (!marked->empty()) {
    return Judged{fmt::format("would commit conflict markers into {}", fmt::join(*marked, ", ")),
                  {}};
  }
  return Judged{std::nullopt, std::move(checked->kept)};
}

// The merge strategies of a pull, in order (see the header).
Result<Built> build_merge(const fs::path& repo, git_repository* objects, const std::string& here,
                          const std::string& there, const std::string& branch) {
  auto base = merge_base(objects, here, there);
  if (!base) return base.err();
  if (!*base) return make_error("the histories share no commit");
  CarryChecker checker(repo, objects, MergeSides{**base, here, there});

  auto replayed = replay_commits(repo, objects, **base, here, there);
  if (!replayed) return replayed.err();
  if (*replayed) {
    auto tree = commit_tree_id(objects, **replayed);
    if (!tree) return tree.err();
    auto judged = judge_clean_result(repo, objects, *tree, checker);
    if (!judged) return judged.err();
    if (!judged->refusal) return Built{**replayed, std::move(judged->kept)};
    print_sync_line("Rebase failed, trying merge fallback: the rebase " + *judged->refusal);
  } else {
    print_sync_line("Rebase failed, trying merge fallback: the local commits do not apply on the "
                    "remote's without a conflict");
  }

  auto merged = merge_commits(repo, here, there);
  if (!merged) return merged.err();
  if (merged->clean()) {
    auto judged = judge_clean_result(repo, objects, merged->tree, checker);
    if (!judged) return judged.err();
    if (!judged->refusal) {
      auto commit = create_commit(objects, merged->tree, {here, there},
                                  with_machine_trailer("Merge remote-tracking branch 'origin/" +
                                                       branch + "'"));
      if (!commit) return commit.err();
      print_sync_line("Merge pull succeeded");
      return Built{*commit, std::move(judged->kept)};
    }
    print_sync_line("Merge " + *judged->refusal +
                    ", keeping what it cannot carry as conflict copies");
  } else {
    print_sync_line("Merge had conflicts, trying -X theirs: " +
                    fmt::format("{}", fmt::join(merged->messages, " ")));
  }

  auto kept = remote_wins(repo, objects, *merged, checker);
  if (!kept) return kept.err();
  auto commit = create_commit(objects, kept->tree, {here, there},
                              with_machine_trailer(kTheirsMergeMessage));
  if (!commit) return commit.err();
  print_sync_line("Merge -X theirs succeeded, sync recovered");
  return Built{*commit, std::move(kept->kept)};
}

// The remote's history with this folder's files on top (see the header).
Result<Built> build_adoption(const fs::path& repo, git_repository* objects,
                             const std::string& here, const std::string& there,
                             const std::string& message) {
  CarryChecker checker(repo, objects, MergeSides{kEmptyTreeId, here, there});
  auto merged = merge_commits(repo, here, there, /*unrelated=*/true);
  if (!merged) return merged.err();
  auto adopted = remote_wins(repo, objects, *merged, checker);
  if (!adopted) return adopted.err();
  MergeResolution& kept = adopted->kept;
  auto there_tree = commit_tree_id(objects, there);
  if (!there_tree) return there_tree.err();
  if (adopted->tree == *there_tree) return Built{there, std::move(kept)};
  // Taken in whole, the local commit keeps its message, as a rebase would
  // keep it; where names collided the commit says that the setup's files
  // were applied again.
  std::string told = with_machine_trailer(message);
  if (merged->clean() && kept.empty()) {
    auto local = commit_author_and_message(objects, here);
    if (!local) return local.err();
    told = local->second;
  }
  auto commit = create_commit(objects, adopted->tree, {there}, told);
  if (!commit) return commit.err();
  return Built{*commit, std::move(kept)};
}

// Whether the tree of `commit` holds anything but the layout's ignore file:
// notes that were in the folder when it was set up.
bool holds_notes(git_repository* objects, const std::string& commit) {
  auto tree = commit_tree_id(objects, commit);
  if (!tree) return true;
  auto paths = changed_paths(objects, kEmptyTreeId, *tree);
  if (!paths) return true;
  for (const std::string& path : *paths) {
    if (path != ".gitignore") return true;
  }
  return false;
}

}  // namespace

Integration integrate_remote(const fs::path& repo, const Admission& admission,
                             const std::string& branch, const std::string& adopt_message) {
  Integration result;
  for (const std::string& path : admission.kept_local_folders) {
    print_sync_line(fmt::format("The remote tracks {}; this machine's own is kept", path));
    result.kept.add(KeptKind::local_folder, path);
  }
  if (admission.kind == AdmissionKind::up_to_date) {
    result.pulled = true;
    return result;
  }
  if (admission.kind == AdmissionKind::refused) return result;

  auto opened = git2_open(repo.string());
  if (!opened) {
    result.failure = opened.error();
    print_sync_line("All pull strategies failed: " + *result.failure);
    return result;
  }
  git_repository* objects = opened->get();
  const std::optional<std::string> head = resolve_commit(objects, "HEAD");
  if (!head) {
    // An unborn branch simply starts at the remote's commit; git refuses to
    // write over a file it does not track.
    auto merged = run_git_output(repo, {"merge", "--ff-only", "--end-of-options", admission.commit});
    if (merged && merged->success) {
      result.pulled = true;
    } else {
      result.failure = merged ? merged->stderr_text : merged.error();
      print_sync_line("All pull strategies failed: " + *result.failure);
    }
    return result;
  }
  // The commit's id: the move compares what the branch names with it.
  const std::optional<std::string> target = resolve_commit(objects, admission.commit);
  if (!target) {
    result.failure = "no commit at " + admission.commit;
    print_sync_line("All pull strategies failed: " + *result.failure);
    return result;
  }

  Result<Built> built = Built{*target, {}};
  if (admission.kind == AdmissionKind::merge) {
    built = build_merge(repo, objects, *head, *target, branch);
  } else if (admission.kind == AdmissionKind::adopt) {
    built = build_adoption(repo, objects, *head, *target, adopt_message);
    if (built && holds_notes(objects, *head)) {
      if (auto backup = save_backup_ref(repo, *head)) {
        print_sync_line("Took the remote's history; the setup's commit is kept as " + *backup);
      }
    }
  }
  if (!built) {
    result.failure = built.error();
    print_sync_line("All pull strategies failed: " + *result.failure);
    return result;
  }
  TreeMove moved = move_working_tree(repo, *head, built->commit, built->kept);
  if (!moved.moved && moved.in_the_way) {
    result.failure = "local changes stand where the remote's changes go: " + moved.refused.value_or("");
    print_sync_line("Pull postponed until local changes are committed: " + moved.refused.value_or(""));
    result.postponed = moved.in_the_way;
    return result;
  }
  if (!moved.moved) {
    result.failure = "the remote's changes could not be written: " + moved.refused.value_or("");
    print_sync_line("All pull strategies failed: " + *result.failure);
    return result;
  }
  if (admission.kind == AdmissionKind::adopt) (void)restore_ignore_rules(repo);
  result.pulled = true;
  result.changed_paths = std::move(moved.changed);
  result.kept.append(built->kept);
  const std::string summary = conflict_summary(built->kept);
  if (!summary.empty()) write_sync_log("pull", true, "Merged the remote's changes; " + summary, std::nullopt);
  return result;
}

}  // namespace penlore
