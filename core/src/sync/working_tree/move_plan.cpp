#include "sync/working_tree/move_plan.h"

#include <sys/stat.h>

#include <unordered_set>

#include "sync/git/git2_handles.h"
#include "sync/working_tree/entry_writes.h"
#include "sync/working_tree/path_kinds.h"
#include "sync/working_tree/waiting_writes.h"
#include "sync/working_tree/working_tree_scan.h"
#include "sync/working_tree/working_versions.h"
#include "utils/folder_walk.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// What a folder holds where the move puts a file or a link.
struct FolderContent {
  // Only files the move removes, or none: the folder gives way.
  bool gives_way = true;
  // A file a commit would take that the move does not remove (saved since
  // the commit): in the way until it is committed.
  std::optional<std::string> saved;
};

FolderContent folder_content(const fs::path& repo, const std::string& folder,
                             const std::unordered_set<std::string>& removed, PathKinds& kinds) {
  FolderContent content;
  const std::string base = repo.string() + "/";
  walk_folder(base + folder, [&](const FolderEntry& entry) {
    const std::string rel = entry.path.substr(base.size());
    if (entry.kind == EntryKind::folder) {
      std::optional<PathKind> kind = kinds.at(rel);
      if (!kind || path_kind_row(*kind).commit == CommitRule::staged) return WalkStep::go_on;
      // Another repository, a folder git ignores: nothing of it is committed.
      content.gives_way = false;
      return WalkStep::skip_folder;
    }
    if (removed.contains(rel)) return WalkStep::go_on;
    content.gives_way = false;
    std::optional<PathKind> kind = kinds.at(rel);
    if (kind && path_kind_row(*kind).commit == CommitRule::staged) {
      content.saved = rel;
      return WalkStep::stop;
    }
    return WalkStep::go_on;
  });
  return content;
}

}  // namespace

Result<MovePlan> plan_move(const fs::path& repo, git_repository* objects, const std::string& from,
                           const std::string& to) {
  auto from_tree = commit_tree_id(objects, from);
  if (!from_tree) return from_tree.err();
  auto to_tree = commit_tree_id(objects, to);
  if (!to_tree) return to_tree.err();
  auto changed = changed_entries(objects, *from_tree, *to_tree);
  if (!changed) return changed.err();
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, objects); rc < 0) return git2_error(rc);
  GitIndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), false); rc < 0) return git2_error(rc);

  MovePlan plan;
  // Conflicts git left in the index are the user's: moving the index would
  // take them away (the commit names them, repository_state.h).
  if (git_index_has_conflicts(index.get())) {
    plan.refused = "conflicts git left unresolved stand in the index";
    return plan;
  }
  const bool filemode = stat_rules(objects).trust_filemode;
  PathKinds kinds(repo, nullptr, objects);
  std::unordered_set<std::string> removed;
  for (EntryChange& change : *changed) {
    if (change.to && change.to->mode == kSubmoduleMode &&
        !(change.from && change.from->mode == kSubmoduleMode)) {
      plan.submodule_folders.push_back(change.path);
    }
    // A submodule's folder is not the move's to write.
    for (std::optional<TreeEntry>* entry : {&change.from, &change.to}) {
      if (*entry && (*entry)->mode == kSubmoduleMode) entry->reset();
    }
    if (change.from && !change.to) removed.insert(change.path);
  }
  auto waits = [](std::optional<PathKind> kind) {
    return kind && path_kind_row(*kind).move == MoveRule::waits;
  };
  // Nothing is written through a link or into another repository, unless
  // the move takes that link away, nor over a kind of entry no pull writes,
  // nor at a name nothing can stand at here.
  auto held_here = [&](const std::string& path, const struct stat* info) {
    if (auto folder = kinds.above(path); folder &&
                                         path_kind_row(folder->second).move != MoveRule::written &&
                                         !removed.contains(folder->first)) {
      return true;
    }
    if (info && S_ISDIR(info->st_mode)) return false;
    return waits(info ? kinds.of(path, *info) : kinds.named(path));
  };
  // What stands at each path (nothing where none does), looked at once,
  // and what it holds where the move may write, looked at together.
  std::vector<std::optional<struct stat>> standing_at(changed->size());
  WorkingVersions versions(objects, repo, *to_tree);
  for (size_t i = 0; i < changed->size(); ++i) {
    const EntryChange& change = (*changed)[i];
    struct stat info;
    if (::lstat((repo / change.path).c_str(), &info) == 0) standing_at[i] = info;
    const struct stat* here = standing_at[i] ? &*standing_at[i] : nullptr;
    if ((change.from || change.to) && !held_here(change.path, here)) versions.note(change.path, here);
  }
  versions.settle();
  for (size_t i = 0; i < changed->size(); ++i) {
    EntryChange& change = (*changed)[i];
    const std::string& path = change.path;
    const std::optional<TreeEntry>& before = change.from;
    const std::optional<TreeEntry>& after = change.to;
    if (!before && !after) continue;
    auto wait = [&] {
      WaitingWrite& write = plan.waiting.emplace_back();
      write.path = path;
      write.had = before;
      write.due = after;
    };
    auto refuse = [&](std::string why, const std::string& at) {
      plan.refused = std::move(why);
      plan.in_the_way = at;
    };
    struct stat info = standing_at[i] ? *standing_at[i] : (struct stat){};
    const bool standing = standing_at[i].has_value();
    const bool folder_here = standing && S_ISDIR(info.st_mode);
    if (held_here(path, standing ? &info : nullptr)) {
      wait();
      continue;
    }
    const std::optional<TreeEntry> now = versions.at(path);
    const git_index_entry* staged = git_index_get_bypath(index.get(), path.c_str(), 0);
    const bool staged_as_before =
        staged ? before && before->id == git_oid_tostr_s(&staged->id) : !before;
    // Already as the result has it, mode and all: the index follows below.
    if (same_entry(now, after)) continue;
    // Kept out of the working tree by a skip-worktree bit of the user's (a
    // sparse checkout's): no deletion of this machine's, and nothing is
    // written there; the index follows with the bit (index_and_branch.h).
    if (!standing && staged && (staged->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) &&
        !has_waiting_mark(*staged)) {
      continue;
    }
    // Where the file's mode is not trusted, a mode of its own here is no
    // change (git's own rule), and the result's is written all the same.
    const bool unchanged = filemode ? same_entry(now, before) : same_content(now, before);
    if (!unchanged || !staged_as_before) {
      // Of a kind whose change waits that only the ignore rules tell (git
      // would write over what it ignores), or holding conflict markers git
      // left: the user resolves them.
      if (standing && !folder_here &&
          (waits(kinds.at(path)) ||
           (waits(PathKind::conflict_markers) &&
            holds_markers_git_left(objects, index.get(), repo, path, before)))) {
        wait();
        continue;
      }
      refuse(before && !now ? path + " is deleted here and not committed yet"
             : !before      ? path + " is here and not committed yet"
                            : path + " changed here since the last commit",
             path);
      return plan;
    }
    if (!after) {
      plan.removals.push_back(path);
      continue;
    }
    if (folder_here) {
      if (waits(kinds.at(path))) {
        wait();
        continue;
      }
      const FolderContent content = folder_content(repo, path, removed, kinds);
      if (content.saved) {
        refuse(*content.saved + " is here and not committed yet", *content.saved);
        return plan;
      }
      if (!content.gives_way) {
        wait();
        continue;
      }
    }
    // A file of its own where the new entry needs a folder.
    bool held = false;
    for (size_t slash = path.find('/'); slash != std::string::npos && !held;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      if (::lstat((repo / folder).c_str(), &info) != 0 || S_ISDIR(info.st_mode) ||
          removed.contains(folder)) {
        continue;
      }
      if (!waits(kinds.at(folder))) {
        refuse(folder + " is here and not committed yet", folder);
        return plan;
      }
      held = true;
    }
    if (held) {
      wait();
      continue;
    }
    plan.writes.emplace_back(path, *after);
  }
  return plan;
}

}  // namespace penlore
