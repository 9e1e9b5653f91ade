/*
 * Wraps libgit2 calls so that callers deal in texts: ids and modes are parsed on the way in and
 * formatted on the way out, and raw handles go straight into owning pointers. A result is built in
 * steps: write_blob gives an id, a TreeChange carries it into update_tree, and the tree id from
 * there goes to create_commit. Some functions return the library's error, while others answer a
 * failure with an empty value or false, so their callers cannot tell a missing object from one
 * that failed to load.
 */
#include "sync/git/git_objects.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "sync/git/git_runner.h"

namespace penlore {
namespace {

// Needs the full 40 digits: a shortened id or a reference name is an error here, while
// lookup_commit takes both.
Result<git_oid> parse_id(const std::string& id) {
  git_oid oid;
  if (int rc = git_oid_fromstr(&oid, id.c_str()); rc < 0) return git2_error(rc);
  return oid;
}

// The library returns a buffer of the thread that later calls reuse, so the text is copied at
// once.
std::string id_text(const git_oid& oid) { return git_oid_tostr_s(&oid); }

std::string mode_text(git_filemode_t mode) {
  // Six octal digits and the closing NUL take seven bytes. The padding matters for a folder, whose
  // mode prints as "040000" and so equals kFolderMode.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%06o", static_cast<unsigned>(mode));
  return buffer;
}

// The inverse of mode_text: "100644" read in base 8 is 33188. The text must start with an octal
// digit, as std::stoul throws when it finds no number.
git_filemode_t mode_value(const std::string& mode) {
  return static_cast<git_filemode_t>(std::stoul(mode, nullptr, 8));
}

// `id` must name a tree itself; a commit's id is not followed to its tree, which is what
// commit_tree_id is for.
Result<GitTreePtr> lookup_tree(git_repository* repo, const std::string& id) {
  auto oid = parse_id(id);
  if (!oid) return oid.err();
  git_tree* raw = nullptr;
  if (int rc = git_tree_lookup(&raw, repo, &*oid); rc < 0) return git2_error(rc);
  return GitTreePtr(raw);
}

Result<GitCommitPtr> lookup_commit(git_repository* repo, const std::string& id) {
  git_object* raw = nullptr;
  if (int rc = git_revparse_single(&raw, repo, id.c_str()); rc < 0) return git2_error(rc);
  GitObjectPtr object(raw);
  git_object* peeled = nullptr;
  // An annotated tag is an object of its own, so it is followed to the commit it points to. The
  // peeled object is a separate handle, which outlives `object`.
  if (int rc = git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT); rc < 0) {
    return git2_error(rc);
  }
  // The cast holds because the peel above asked for a commit and nothing else.
  return GitCommitPtr(reinterpret_cast<git_commit*>(peeled));
}

}  // namespace

bool looks_binary(std::string_view bytes) {
  constexpr size_t kProbe = 8000;
  // A NUL at offset 7999 is still seen, one at offset 8000 is not.
  return std::memchr(bytes.data(), '\0', std::min(bytes.size(), kProbe)) != nullptr;
}

bool is_file_mode(std::string_view mode) { return mode == "100644" || mode == "100755"; }

std::optional<std::string> read_blob(git_repository* repo, const std::string& id) {
  auto oid = parse_id(id);
  if (!oid) return std::nullopt;
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, repo, &*oid) < 0) return std::nullopt;
  GitBlobPtr blob(raw);
  const auto* bytes = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  // Built with the size, since a blob may hold NUL bytes, and copied, since the content belongs to
  // the blob handle that is freed on return.
  return std::string(bytes, static_cast<size_t>(git_blob_rawsize(blob.get())));
}

Result<std::string> write_blob(git_repository* repo, std::string_view bytes) {
  git_oid oid;
  // The bytes are stored exactly as given: no filter and no line ending conversion is applied.
  if (int rc = git_blob_create_from_buffer(&oid, repo, bytes.data(), bytes.size()); rc < 0) {
    return git2_error(rc);
  }
  return id_text(oid);
}

std::optional<TreeEntry> tree_entry(git_repository* repo, const std::string& tree,
                                    const std::string& path) {
  auto looked = lookup_tree(repo, tree);
  if (!looked) return std::nullopt;
  git_tree_entry* raw = nullptr;
  if (git_tree_entry_bypath(&raw, looked->get(), path.c_str()) < 0) return std::nullopt;
  // An entry looked up by path is the caller's to free, unlike one that is borrowed from its tree.
  GitTreeEntryPtr entry(raw);
  return TreeEntry{mode_text(git_tree_entry_filemode(entry.get())),
                   id_text(*git_tree_entry_id(entry.get()))};
}

Result<std::string> commit_tree_id(git_repository* repo, const std::string& commit) {
  auto looked = lookup_commit(repo, commit);
  if (!looked) return looked.err();
  return id_text(*git_commit_tree_id(looked->get()));
}

Result<std::vector<EntryChange>> changed_entries(git_repository* repo, const std::string& from,
                                                 const std::string& to) {
  GitTreePtr trees[2];
  const std::string* ids[2] = {&from, &to};
  for (size_t i = 0; i < 2; ++i) {
    if (*ids[i] == kEmptyTreeId) continue;  // a null tree stands for the empty one
    auto looked = lookup_tree(repo, *ids[i]);
    if (!looked) return looked.err();
    trees[i] = std::move(*looked);
  }
  // A file that became a link is one change, not a removal and an addition.
  git_diff_options options = GIT_DIFF_OPTIONS_INIT;
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_tree(&raw, repo, trees[0].get(), trees[1].get(), &options);
      rc < 0) {
    return git2_error(rc);
  }
  GitDiffPtr diff(raw);
  auto entry_of = [](const git_diff_file& file) -> std::optional<TreeEntry> {
    if (file.mode == GIT_FILEMODE_UNREADABLE) return std::nullopt;  // no entry on that side
    return TreeEntry{mode_text(static_cast<git_filemode_t>(file.mode)), id_text(file.id)};
  };
  std::vector<EntryChange> changes;
  const size_t count = git_diff_num_deltas(diff.get());
  changes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    // The path belongs to the diff; push_back below copies it into the change, so it may outlive
    // the diff.
    const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
    std::optional<TreeEntry> old_entry =
        delta->status == GIT_DELTA_ADDED ? std::nullopt : entry_of(delta->old_file);
    std::optional<TreeEntry> new_entry =
        delta->status == GIT_DELTA_DELETED ? std::nullopt : entry_of(delta->new_file);
    // A submodule that became a file or the other way round comes as a
    // removal and an addition of the same path, one after the other.
    if (!changes.empty() && changes.back().path == path) {
      // Each half fills only the side it has. A submodule replaced by a file first gives `from`
      // 160000 and no `to`; the addition then sets `to` 100644 and leaves `from` alone. Comparing
      // with the last change is enough because the two halves are neighbours.
      if (old_entry) changes.back().from = std::move(old_entry);
      if (new_entry) changes.back().to = std::move(new_entry);
      continue;
    }
    changes.push_back({path, std::move(old_entry), std::move(new_entry)});
  }
  return changes;
}

Result<std::vector<std::string>> changed_paths(git_repository* repo, const std::string& from,
                                               const std::string& to) {
  auto changes = changed_entries(repo, from, to);
  if (!changes) return changes.err();
  std::vector<std::string> paths;
  paths.reserve(changes->size());
  // The changes are local to this call, so their paths can be moved out; order and uniqueness come
  // from changed_entries.
  for (EntryChange& change : *changes) paths.push_back(std::move(change.path));
  return paths;
}

Result<std::string> update_tree(git_repository* repo, const std::string& tree,
                                const std::vector<TreeChange>& changes) {
  auto base = lookup_tree(repo, tree);
  if (!base) return base.err();
  // The library wants each path once: the last change of a path counts.
  std::map<std::string, const TreeChange*> last;
  // Putting "a.md" and then removing it leaves just the removal. The map points into `changes`,
  // which outlives it.
  for (const TreeChange& change : changes) last[change.path] = &change;
  std::vector<git_tree_update> updates;
  std::vector<git_oid> ids;
  ids.reserve(last.size());
  for (const auto& [path, change] : last) {
    git_tree_update update{};
    // Borrowed from the map's key, which stays in place until the library has read the updates;
    // `last` must not be altered before then.
    update.path = path.c_str();
    if (change->entry) {
      auto oid = parse_id(change->entry->id);
      if (!oid) return oid.err();
      ids.push_back(*oid);
      update.action = GIT_TREE_UPDATE_UPSERT;
      update.id = ids.back();
      update.filemode = mode_value(change->entry->mode);
    } else {
      // The library fails on removing a path that is not there, so such a removal is dropped. The
      // test is made against the base tree, which is right because each path has a single change
      // left.
      if (!tree_entry(repo, tree, path)) continue;
      update.action = GIT_TREE_UPDATE_REMOVE;
    }
    updates.push_back(update);
  }
  // With no change left the tree is its own result, and nothing is written.
  if (updates.empty()) return tree;
  git_oid result;
  if (int rc = git_tree_create_updated(&result, repo, base->get(), updates.size(), updates.data());
      rc < 0) {
    return git2_error(rc);
  }
  return id_text(result);
}

// For an annotated tag this gives the id of the commit, not of the tag.
std::optional<std::string> resolve_commit(git_repository* repo, const std::string& rev) {
  auto looked = lookup_commit(repo, rev);
  if (!looked) return std::nullopt;
  return id_text(*git_commit_id(looked->get()));
}

std::optional<std::string> head_reference(git_repository* repo) {
  git_reference* raw = nullptr;
  // The lookup reads HEAD itself without following it, so a branch with no commit yet still gives
  // its name, where resolve_commit on "HEAD" gives nothing.
  if (git_reference_lookup(&raw, repo, "HEAD") < 0) return std::nullopt;
  GitReferencePtr head(raw);
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::nullopt;
  const char* target = git_reference_symbolic_target(head.get());
  if (!target) return std::nullopt;
  return std::string(target);
}

Result<std::optional<std::string>> merge_base(git_repository* repo, const std::string& a,
                                              const std::string& b) {
  auto first = parse_id(a);
  auto second = parse_id(b);
  if (!first) return first.err();
  if (!second) return second.err();
  git_oid base;
  const int rc = git_merge_base(&base, repo, &*first, &*second);
  // No common ancestor is a valid answer: a successful result that holds an empty optional,
  // distinct from the error below.
  if (rc == GIT_ENOTFOUND) return std::optional<std::string>();
  if (rc < 0) return git2_error(rc);
  return std::optional<std::string>(id_text(base));
}

bool is_ancestor_commit(git_repository* repo, const std::string& ancestor,
                        const std::string& commit) {
  auto first = parse_id(ancestor);
  auto second = parse_id(commit);
  if (!first || !second) return false;
  // The library does not count a commit as its own descendant, so equality is tested first.
  if (git_oid_equal(&*first, &*second)) return true;
  // The call returns 1 for yes, 0 for no and a negative number on failure; comparing with 1 turns
  // a failure into false instead of true.
  return git_graph_descendant_of(repo, &*second, &*first) == 1;
}

std::vector<bool> versions_in_history(
    git_repository* repo, const std::string& head,
    const std::vector<std::pair<std::string, std::string>>& versions) {
  std::vector<bool> found(versions.size(), false);
  git_odb* raw_odb = nullptr;
  if (git_repository_odb(&raw_odb, repo) < 0) return found;
  GitOdbPtr odb(raw_odb);
  // Each version still looked for, by its index in `versions`, and its id.
  std::vector<std::pair<size_t, git_oid>> sought;
  for (size_t i = 0; i < versions.size(); ++i) {
    auto oid = parse_id(versions[i].second);
    // An id that does not parse or is not in the object database keeps its false and is never
    // searched for.
    if (oid && git_odb_exists(odb.get(), &*oid)) sought.emplace_back(i, *oid);
  }
  auto start = parse_id(head);
  git_revwalk* raw_walk = nullptr;
  // The walk is created last, so nothing is allocated when there is nothing to look for or `head`
  // does not parse.
  if (sought.empty() || !start || git_revwalk_new(&raw_walk, repo) < 0) return found;
  GitRevwalkPtr walk(raw_walk);
  if (git_revwalk_push(walk.get(), &*start) < 0) return found;
  git_oid commit_id;
  // Ends once all are found, or when the walk runs out or fails; whatever is still sought then
  // stays false. A commit or tree that cannot be read is passed over, and the walk goes on.
  while (!sought.empty() && git_revwalk_next(&commit_id, walk.get()) == 0) {
    git_commit* raw_commit = nullptr;
    if (git_commit_lookup(&raw_commit, repo, &commit_id) < 0) continue;
    GitCommitPtr commit(raw_commit);
    git_tree* raw_tree = nullptr;
    if (git_commit_tree(&raw_tree, commit.get()) < 0) continue;
    GitTreePtr tree(raw_tree);
    // Found versions leave the list, so later commits cost less: if two of three stand in the
    // first commit, the next is searched for one. The stored index still leads to the right slot
    // of `found` after the list shrinks.
    std::erase_if(sought, [&](const std::pair<size_t, git_oid>& version) {
      git_tree_entry* raw_entry = nullptr;
      if (git_tree_entry_bypath(&raw_entry, tree.get(), versions[version.first].first.c_str()) <
          0) {
        return false;
      }
      GitTreeEntryPtr entry(raw_entry);
      // Another blob at the path settles nothing, as an older commit may hold the one sought. The
      // mode is not compared.
      if (!git_oid_equal(git_tree_entry_id(entry.get()), &version.second)) return false;
      found[version.first] = true;
      return true;
    });
  }
  // Misses during the search are normal but leave an error on the thread, which a later reader
  // could take for its own.
  git_error_clear();
  return found;
}

Result<std::pair<CommitAuthor, std::string>> commit_author_and_message(git_repository* repo,
                                                                      const std::string& commit) {
  auto looked = lookup_commit(repo, commit);
  if (!looked) return looked.err();
  // The signature is borrowed from the commit, so its fields are copied while `looked` still holds
  // it.
  const git_signature* author = git_commit_author(looked->get());
  CommitAuthor kept{author->name ? author->name : "", author->email ? author->email : "",
                    author->when.time, author->when.offset};
  const char* message = git_commit_message(looked->get());
  return std::pair(std::move(kept), std::string(message ? message : ""));
}

Result<std::string> create_commit(git_repository* repo, const std::string& tree,
                                  const std::vector<std::string>& parents,
                                  const std::string& message,
                                  const std::optional<CommitAuthor>& author) {
  auto looked_tree = lookup_tree(repo, tree);
  if (!looked_tree) return looked_tree.err();
  // `owned` keeps the parents alive while `parent_commits` holds the bare pointers the library
  // wants. Moving a handle into it does not move the commit, so the pointer taken just before
  // stays valid.
  std::vector<GitCommitPtr> owned;
  std::vector<const git_commit*> parent_commits;
  for (const std::string& parent : parents) {
    auto looked = lookup_commit(repo, parent);
    if (!looked) return looked.err();
    parent_commits.push_back(looked->get());
    owned.push_back(std::move(*looked));
  }
  git_signature* raw_committer = nullptr;
  if (int rc = git_signature_now(&raw_committer, kCommitAuthorName, kCommitAuthorEmail); rc < 0) {
    return git2_error(rc);
  }
  GitSignaturePtr committer(raw_committer);
  // Stays null when no author is given, and the committer's signature then serves for both roles.
  GitSignaturePtr kept_author;
  if (author) {
    git_signature* raw = nullptr;
    if (int rc = git_signature_new(&raw, author->name.c_str(), author->email.c_str(), author->time,
                                   author->offset_minutes);
        rc < 0) {
      return git2_error(rc);
    }
    kept_author.reset(raw);
  }
  git_oid id;
  // The first null is the reference to update: none moves, so the caller must point one at the new
  // id to make it reachable. The second is the encoding, where null means UTF-8. Parents are
  // recorded in the order given, and with none the result is a root commit.
  if (int rc = git_commit_create(&id, repo, nullptr,
                                 kept_author ? kept_author.get() : committer.get(),
                                 committer.get(), nullptr, message.c_str(), looked_tree->get(),
                                 parent_commits.size(),
                                 parent_commits.empty() ? nullptr : parent_commits.data());
      rc < 0) {
    return git2_error(rc);
  }
  return id_text(id);
}

}  // namespace penlore
