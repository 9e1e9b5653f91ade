#include "sync/remote/outgoing_commits.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/files/data_file_read.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_objects.h"
#include "sync/git/git_runner.h"
#include "sync/merge/merge_conflicts.h"
#include "sync/progress.h"
#include "sync/remote/remote_history.h"
#include "sync/working_tree/path_kinds.h"
#include "utils/home.h"
#include "utils/path_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

struct Outgoing {
  git_repository* objects;
  const fs::path& root;
  git_odb* odb;
  // The index now, read when first needed: where git had a path unmerged it
  // keeps how (resolve-undo).
  GitIndexPtr index;
  // The kinds paths are of by their names alone.
  PathKinds kinds{root};

  git_index* current_index() {
    if (!index) {
      git_index* raw = nullptr;
      if (git_repository_index(&raw, objects) == 0) index.reset(raw);
    }
    return index.get();
  }
};

// Made by the sync's own commit (or its merges), whose staging checked the
// files' size and the markers git left already.
bool made_by_the_sync(const git_commit* commit) {
  const git_signature* author = git_commit_author(commit);
  return author && author->name && author->email &&
         std::strcmp(author->name, kCommitAuthorName) == 0 &&
         std::strcmp(author->email, kCommitAuthorEmail) == 0;
}

size_t marker_lines_of(git_repository* objects, const std::optional<TreeEntry>& entry) {
  if (!entry || !is_file_mode(entry->mode)) return 0;
  return conflict_marker_lines(read_blob(objects, entry->id).value_or("")).size();
}

// The kind of the entry `entry` a commit brings at `path`, where its parents
// held `before` there (each parent's entry, maybe none), when it is one no
// commit of the sync takes; nothing otherwise.
std::optional<PathKind> refused_kind(Outgoing& out, const std::string& path,
                                     const TreeEntry& entry,
                                     const std::vector<std::optional<TreeEntry>>& before,
                                     bool made_by_sync) {
  std::optional<PathKind> kind;
  if (std::optional<PathKind> named = out.kinds.named(path)) {
    kind = named;
  } else if (entry.mode == kSubmoduleMode) {
    kind = PathKind::own_repository;
  } else if (entry.mode == kLinkMode) {
    const std::optional<std::string> target = read_blob(out.objects, entry.id);
    kind = committed_link_kind(out.root, path, target.value_or(""));
  } else if (is_file_mode(entry.mode) && !made_by_sync) {
    git_oid id;
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    git_index* index = out.current_index();
    if (git_oid_fromstr(&id, entry.id.c_str()) == 0 &&
        git_odb_read_header(&size, &type, out.odb, &id) == 0 && size > kDataFileLimit) {
      kind = PathKind::large_file;
    } else if (index && git_had_conflict_at(index, path)) {
      // Where git had a conflict: more marker lines than every version
      // before are the ones it left (typed ones stand where it had none).
      size_t had = 0;
      for (const std::optional<TreeEntry>& version : before) {
        had = std::max(had, marker_lines_of(out.objects, version));
      }
      if (marker_lines_of(out.objects, entry) > had) kind = PathKind::conflict_markers;
    }
    git_error_clear();
  }
  if (kind && path_kind_row(*kind).commit == CommitRule::staged) return std::nullopt;
  return kind;
}

// What `commit` brings that no commit of the sync takes: the path and its
// kind, else nothing.
Result<std::optional<std::pair<std::string, PathKind>>> refused_entry(Outgoing& out,
                                                                     const git_commit* commit) {
  const std::string tree = git_oid_tostr_s(git_commit_tree_id(commit));
  std::vector<std::string> parent_trees;
  for (unsigned i = 0, count = git_commit_parentcount(commit); i < count; ++i) {
    auto parent_tree = commit_tree_id(out.objects, git_oid_tostr_s(git_commit_parent_id(commit, i)));
    if (!parent_tree) return parent_tree.err();
    parent_trees.push_back(*parent_tree);
  }
  auto changes =
      changed_entries(out.objects, parent_trees.empty() ? kEmptyTreeId : parent_trees[0], tree);
  if (!changes) return changes.err();
  const bool made_by_sync = made_by_the_sync(commit);
  for (const EntryChange& change : *changes) {
    if (!change.to) continue;
    // What a parent held already came from that side (the remote's, in a
    // merge), not from this commit.
    std::vector<std::optional<TreeEntry>> before = {change.from};
    bool brought = true;
    for (size_t i = 1; i < parent_trees.size() && brought; ++i) {
      before.push_back(tree_entry(out.objects, parent_trees[i], change.path));
      brought = before.back() != change.to;
    }
    if (!brought) continue;
    if (auto kind = refused_kind(out, change.path, *change.to, before, made_by_sync)) {
      return std::optional(std::pair(change.path, *kind));
    }
  }
  return std::optional<std::pair<std::string, PathKind>>();
}

std::string refusal_text(const fs::path& root, const git_commit* commit, const std::string& path,
                         PathKind kind) {
  const std::string id = std::string(git_oid_tostr_s(git_commit_id(commit))).substr(0, 12);
  const char* summary = git_commit_summary(const_cast<git_commit*>(commit));
  const std::string undo = git_commit_parentcount(commit) == 0
                               ? std::string("git update-ref -d HEAD")
                               : "git reset " + id + "~1";
  return fmt::format(
      "Not pushed: commit {} (\"{}\") holds {}: {}, which a sync never sends. Take the commit "
      "back with `{}` in {} (the files stay as they are, and the next sync commits what it can "
      "take), then sync again.",
      id, shown_text(summary ? summary : ""), shown_text(path), path_kind_row(kind).name, undo,
      shown_text(home_relative_text(root)));
}

}  // namespace

std::optional<std::string> unpushable_commit(const fs::path& repo, const std::string& branch) {
  auto opened = git2_open(repo.string());
  if (!opened) return std::nullopt;  // the push reports what git says
  git_repository* objects = opened->get();
  const std::optional<std::string> head = resolve_commit(objects, "HEAD");
  if (!head) return std::nullopt;
  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, objects) < 0) return std::nullopt;
  GitOdbPtr odb(raw_odb);
  git_revwalk* raw_walk = nullptr;
  if (git_revwalk_new(&raw_walk, objects) < 0) return std::nullopt;
  GitRevwalkPtr walk(raw_walk);
  // Oldest first: the first commit named is the one to take back.
  git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE);
  git_oid id;
  if (git_oid_fromstr(&id, head->c_str()) < 0 || git_revwalk_push(walk.get(), &id) < 0) {
    return std::nullopt;
  }
  if (const std::optional<std::string> remote = resolve_commit(objects, remote_tracking_ref(branch))) {
    git_oid remote_id;
    if (git_oid_fromstr(&remote_id, remote->c_str()) == 0) git_revwalk_hide(walk.get(), &remote_id);
  }
  Outgoing out{objects, repo, odb.get(), nullptr};
  while (git_revwalk_next(&id, walk.get()) == 0) {
    git_commit* raw_commit = nullptr;
    if (git_commit_lookup(&raw_commit, objects, &id) < 0) break;
    GitCommitPtr commit(raw_commit);
    auto refused = refused_entry(out, commit.get());
    if (!refused) {
      print_sync_line("The commits to push could not be read: " + refused.error());
      break;
    }
    if (*refused) {
      std::string told = refusal_text(repo, commit.get(), (*refused)->first, (*refused)->second);
      print_sync_line(told);
      return told;
    }
  }
  git_error_clear();
  return std::nullopt;
}

}  // namespace penlore
