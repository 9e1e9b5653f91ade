#include "sync/merge/remote_wins_merge.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "storage/files/data_layout.h"
#include "sync/git/git_runner.h"
#include "sync/machine_name.h"
#include "sync/merge/conflict_copy_names.h"
#include "sync/progress.h"
#include "utils/datetime.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The host part of a copy whose machine the history does not tell.
constexpr const char* kUnknownMachine = "remote";


std::string parent_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The name a side had before git moved it aside as "<name>~<label>"
// because the other side put a folder there; nothing for any other path.
std::optional<std::string> moved_aside_from(git_repository* objects, const std::string& path,
                                            const std::string& here_tree,
                                            const std::string& there_tree) {
  const size_t tilde = path.rfind('~');
  const size_t slash = path.rfind('/');
  if (tilde == std::string::npos || tilde == 0 ||
      (slash != std::string::npos && tilde < slash + 2)) {
    return std::nullopt;
  }
  if (tree_entry(objects, here_tree, path) || tree_entry(objects, there_tree, path)) {
    return std::nullopt;
  }
  std::string name = path.substr(0, tilde);
  if (!tree_entry(objects, here_tree, name) && !tree_entry(objects, there_tree, name)) {
    return std::nullopt;
  }
  return name;
}

// git's merge of two texts with the fetched side's lines where they
// collide; nothing when a side is binary (the caller takes the fetched
// side's whole file then).
Result<std::optional<std::string>> merge_texts(git_repository* objects,
                                               const std::optional<TreeEntry>& common,
                                               const TreeEntry& ours, const TreeEntry& theirs,
                                               const std::string& path) {
  std::optional<std::string> texts[3] = {
      common && is_file_mode(common->mode) ? read_blob(objects, common->id) : std::string(),
      read_blob(objects, ours.id), read_blob(objects, theirs.id)};
  for (const auto& text : texts) {
    if (!text) return make_error("could not read a version of " + path);
    if (looks_binary(*text)) return std::optional<std::string>();
  }
  git_merge_file_input inputs[3];
  for (size_t i = 0; i < 3; ++i) {
    if (int rc = git_merge_file_input_init(&inputs[i], GIT_MERGE_FILE_INPUT_VERSION); rc < 0) {
      return git2_error(rc);
    }
    inputs[i].ptr = texts[i]->data();
    inputs[i].size = texts[i]->size();
    inputs[i].path = path.c_str();
  }
  git_merge_file_options options;
  if (int rc = git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION); rc < 0) {
    return git2_error(rc);
  }
  options.favor = GIT_MERGE_FILE_FAVOR_THEIRS;
  git_merge_file_result merged{};
  if (int rc = git_merge_file(&merged, &inputs[0], &inputs[1], &inputs[2], &options); rc < 0) {
    return git2_error(rc);
  }
  std::string bytes(merged.ptr ? merged.ptr : "", merged.len);
  git_merge_file_result_free(&merged);
  auto blob = write_blob(objects, bytes);
  if (!blob) return blob.err();
  return std::optional<std::string>(*blob);
}

// `text` with every Markdown link or image target equal to `from` (a name
// in the same folder) pointing at `to`.
std::string relink(std::string text, const std::string& from, const std::string& to) {
  const std::string old_target = "](" + from + ")";
  const std::string new_target = "](" + to + ")";
  for (size_t at = text.find(old_target); at != std::string::npos;
       at = text.find(old_target, at + new_target.size())) {
    text.replace(at, old_target.size(), new_target);
  }
  return text;
}

// One copy to write: the version of `original` that the result lacks.
struct PlannedCopy {
  std::string original;
  std::string path;
  std::string bytes;
  std::string mode = "100644";
  MergeSide side = MergeSide::here;
  std::string machine;
};

// Where the copy of `path` goes: beside it, or beside the nearest folder
// above it that `tree` has as a folder (a file of the result stands where a
// folder above it was).
std::string copy_place(git_repository* objects, const std::string& tree, const std::string& path) {
  std::string folder = parent_of(path);
  while (!folder.empty()) {
    auto entry = tree_entry(objects, tree, folder);
    if (!entry || entry->mode == kFolderMode) break;
    folder = parent_of(folder);
  }
  return folder.empty() ? base_name(path) : folder + "/" + base_name(path);
}

// An image (or any file with a companion note) and its copy each keep a
// note of their own: the copy's note, named as the copy's companion, links
// the copy, so that both rows show and open their own picture. The note is
// the copied side's own, or the result's when that side has none.
void pair_companion_notes(git_repository* objects, const MergeSides& sides,
                          const std::string& tree, std::vector<PlannedCopy>& copies) {
  std::vector<PlannedCopy> companions;
  for (const PlannedCopy& copy : copies) {
    if (is_markdown_name(copy.original)) continue;
    const std::string note = copy.original + ".md";
    auto same_side_note = std::find_if(copies.begin(), copies.end(), [&](const PlannedCopy& other) {
      return other.original == note && other.side == copy.side;
    });
    std::optional<std::string> text;
    if (same_side_note != copies.end()) {
      text = same_side_note->bytes;
      same_side_note->path.clear();  // written as the companion instead
    } else {
      const std::string& side = copy.side == MergeSide::here ? sides.here : sides.there;
      auto side_tree = commit_tree_id(objects, side);
      std::optional<TreeEntry> entry;
      if (side_tree) entry = tree_entry(objects, *side_tree, note);
      if (!entry) entry = tree_entry(objects, tree, note);
      if (entry && is_file_mode(entry->mode)) text = read_blob(objects, entry->id);
    }
    if (!text || !is_valid_utf8(*text)) continue;
    companions.push_back({note, copy.path + ".md",
                          relink(*text, base_name(copy.original), base_name(copy.path)), "100644",
                          copy.side, copy.machine});
  }
  std::erase_if(copies, [](const PlannedCopy& copy) { return copy.path.empty(); });
  copies.insert(copies.end(), companions.begin(), companions.end());
}

// A side's stage of a conflicted path, as the resolution takes it.
struct SideStage {
  std::optional<TreeEntry> entry;
  // git's own text stood there and was set aside.
  bool set_aside = false;
};

// `side`'s stage of `path` in `merge`. Where a file was renamed on one side
// and edited on the other, git merges the two before it places the result,
// and when that inner merge conflicts the stage holds git's text with
// nested markers ("<<<<<<<< <commit>:<path>"), not a version anyone wrote:
// a file renamed two ways, or renamed onto a name the other side took. The
// side's own version at that name (or at the name git moved into a renamed
// folder) stands in for such a text; where the side has none, nothing does,
// and the carried check keeps the side's version as a copy. A text of git's
// inner merge without new markers is a merge like any other and stays.
Result<SideStage> stage_of_side(git_repository* objects, CarryChecker& checker, MergeSide side,
                                const std::string& side_tree, const TreeMerge& merge,
                                const std::string& path) {
  const ConflictStages& stages = merge.conflicts.at(path);
  const std::optional<TreeEntry>& stage = stages[side == MergeSide::here ? 2 : 3];
  if (!stage || !is_file_mode(stage->mode)) return SideStage{stage};
  std::optional<TreeEntry> own = tree_entry(objects, side_tree, path);
  if (auto moved = merge.moved_into_renamed_folder.find(path);
      !own && moved != merge.moved_into_renamed_folder.end()) {
    own = tree_entry(objects, side_tree, moved->second);
  }
  if ((own && own->id == stage->id) || (stages[1] && stages[1]->id == stage->id)) {
    return SideStage{stage};
  }
  const size_t marked = conflict_markers_in(objects, stage);
  if (marked == 0 || marked <= conflict_markers_in(objects, own)) return SideStage{stage};
  auto written = checker.shows_version(side, stage->id);
  if (!written) return written.err();
  if (*written) return SideStage{stage};
  if (own && !is_file_mode(own->mode)) own.reset();
  return SideStage{own, true};
}

}  // namespace

Result<KeptTree> resolve_conflicts(git_repository* objects, const TreeMerge& merge,
                                   CarryChecker& checker) {
  const MergeSides& sides = checker.sides();
  auto here_tree = commit_tree_id(objects, sides.here);
  if (!here_tree) return here_tree.err();
  auto there_tree = commit_tree_id(objects, sides.there);
  if (!there_tree) return there_tree.err();
  KeptTree resolved;
  std::vector<TreeChange> changes;
  for (const auto& [path, stages] : merge.conflicts) {
    if (moved_aside_from(objects, path, *here_tree, *there_tree)) {
      changes.push_back({path, std::nullopt});
      continue;
    }
    auto ours_stage = stage_of_side(objects, checker, MergeSide::here, *here_tree, merge, path);
    if (!ours_stage) return ours_stage.err();
    auto theirs_stage = stage_of_side(objects, checker, MergeSide::there, *there_tree, merge, path);
    if (!theirs_stage) return theirs_stage.err();
    const std::optional<TreeEntry>& common = stages[1];
    const std::optional<TreeEntry>& ours = ours_stage->entry;
    const std::optional<TreeEntry>& theirs = theirs_stage->entry;
    if (ours && theirs) {
      TreeEntry entry = *theirs;
      if (is_file_mode(ours->mode) && is_file_mode(theirs->mode)) {
        auto merged = merge_texts(objects, common, *ours, *theirs, path);
        if (!merged) return merged.err();
        if (*merged) entry.id = **merged;
      }
      changes.push_back({path, entry});
    } else if (ours) {
      changes.push_back({path, *ours});
      if (common && !theirs_stage->set_aside) resolved.kept.add(KeptKind::kept_edited_here, path);
    } else if (theirs) {
      changes.push_back({path, *theirs});
      if (common && !ours_stage->set_aside) resolved.kept.add(KeptKind::kept_deleted_here, path);
    } else {
      changes.push_back({path, std::nullopt});
    }
  }
  auto tree = update_tree(objects, merge.tree, changes);
  if (!tree) return tree.err();
  resolved.tree = *tree;
  return resolved;
}

size_t conflict_markers_in(git_repository* objects, const std::optional<TreeEntry>& entry) {
  if (!entry || !is_file_mode(entry->mode)) return 0;
  const std::optional<std::string> text = read_blob(objects, entry->id);
  return text ? conflict_marker_lines(*text).size() : 0;
}

std::string machine_of_version(const fs::path& repo, const std::string& base,
                               const std::string& commit, const std::string& path) {
  std::vector<std::string> args = {"log", "-1", "--format=%(trailers:key=" +
                                                    std::string(kMachineTrailer) + ",valueonly)",
                                   "--end-of-options", commit};
  if (base != kEmptyTreeId) args.push_back("^" + base);
  args.insert(args.end(), {"--", path});
  auto told = run_git_checked(repo, args);
  if (!told) return kUnknownMachine;
  std::string machine = sanitized_machine_name(*told);
  return machine.empty() ? std::string(kUnknownMachine) : machine;
}

Result<KeptTree> keep_uncarried_versions(const fs::path& repo, git_repository* objects,
                                         const std::string& tree, CarryChecker& checker) {
  const MergeSides& sides = checker.sides();
  auto check = checker.check(tree);
  if (!check) return check.err();
  KeptTree kept{tree, {}};
  for (const DuplicatedFile& duplicate : check->duplicates) {
    print_sync_line(fmt::format("{} and {} hold one file renamed differently on each side",
                                duplicate.here_path, duplicate.there_path));
    kept.kept.add(KeptKind::duplicate, duplicate.there_path, duplicate.here_path);
  }
  if (check->uncarried.empty()) return kept;

  const TimePoint merged_at = now();
  ConflictCopyNames names(repo, objects, tree, merged_at);
  const std::string shown_time = local_time_text(merged_at, "%Y-%m-%d %H:%M");
  const std::string host = short_host_name();
  std::vector<PlannedCopy> copies;
  for (const UncarriedVersion& version : check->uncarried) {
    std::optional<std::string> bytes = read_blob(objects, version.entry.id);
    if (!bytes) return make_error("could not read the version of " + version.path + " to keep");
    const std::string machine = version.side == MergeSide::here
                                    ? host
                                    : machine_of_version(repo, sides.base, sides.there, version.path);
    copies.push_back({version.path, names.free_name(copy_place(objects, tree, version.path), machine), std::move(*bytes),
                      version.entry.mode, version.side, machine});
  }
  pair_companion_notes(objects, sides, tree, copies);

  std::vector<TreeChange> changes;
  for (const PlannedCopy& copy : copies) {
    // A Markdown copy says what it is wherever it is listed; other files
    // (images, text that is no UTF-8) keep their bytes and the name alone.
    const std::string bytes = is_markdown_name(copy.original) && is_valid_utf8(copy.bytes)
                                  ? mark_conflict_copy(copy.bytes, copy.original, copy.machine,
                                                       shown_time)
                                  : copy.bytes;
    auto blob = write_blob(objects, bytes);
    if (!blob) return blob.err();
    changes.push_back({copy.path, TreeEntry{copy.mode, *blob}});
    const bool here = copy.side == MergeSide::here;
    print_sync_line(fmt::format("Kept the {} version of {} as {}", here ? "local" : "remote",
                                copy.original, copy.path));
    kept.kept.add(here ? KeptKind::local_copy : KeptKind::other_copy, copy.path, copy.original);
  }
  auto with_copies = update_tree(objects, tree, changes);
  if (!with_copies) return with_copies.err();
  kept.tree = *with_copies;
  return kept;
}

Result<std::vector<std::string>> files_with_new_conflict_markers(const fs::path& repo,
                                                                 git_repository* objects,
                                                                 const MergeSides& sides,
                                                                 const std::string& tree,
                                                                 const MergeResolution& kept) {
  auto here_tree = commit_tree_id(objects, sides.here);
  if (!here_tree) return here_tree.err();
  auto there_tree = commit_tree_id(objects, sides.there);
  if (!there_tree) return there_tree.err();
  // Each changed file's entries from one walk of the two trees; the other
  // versions are looked up only where the result holds markers.
  auto changed = changed_entries(objects, *here_tree, tree);
  if (!changed) return changed.err();
  auto markers_at = [&](const std::string& in, const std::string& path) {
    return conflict_markers_in(objects, tree_entry(objects, in, path));
  };
  // Each file that holds markers, with how many, and how many the versions
  // it came from held at most.
  std::map<std::string, std::pair<size_t, size_t>> marked;
  for (const EntryChange& change : *changed) {
    const std::string& path = change.path;
    const size_t now = conflict_markers_in(objects, change.to);
    if (now == 0) continue;
    size_t had = std::max(conflict_markers_in(objects, change.from), markers_at(*there_tree, path));
    for (const KeptEntry& entry : kept.entries) {
      if (entry.path != path || entry.original.empty()) continue;
      had = std::max(
          {had, markers_at(*here_tree, entry.original), markers_at(*there_tree, entry.original)});
    }
    if (now > had) marked.emplace(path, std::make_pair(now, had));
  }
  // A name neither side has got its file by a rename: from the version
  // git pairs it with.
  if (!marked.empty()) {
    for (const std::string& side_tree : {*here_tree, *there_tree}) {
      auto renames = diff_trees(repo, side_tree, tree);
      if (!renames) return renames.err();
      for (const PathChange& change : *renames) {
        auto found = marked.find(change.new_path);
        if (change.status != 'R' || found == marked.end()) continue;
        found->second.second =
            std::max(found->second.second, markers_at(side_tree, change.old_path));
      }
    }
  }
  std::vector<std::string> found;
  for (const auto& [path, counts] : marked) {
    if (counts.first > counts.second) found.push_back(path);
  }
  return found;
}

Result<KeptTree> keep_versions_unmarked(const fs::path& repo, git_repository* objects,
                                        KeptTree resolved, CarryChecker& checker) {
  auto checked = keep_uncarried_versions(repo, objects, resolved.tree, checker);
  if (!checked) return checked.err();
  auto marked =
      files_with_new_conflict_markers(repo, objects, checker.sides(), checked->tree, checked->kept);
  if (!marked) return marked.err();
  if (!marked->empty()) {
    print_sync_line(
        fmt::format("The merge would commit conflict markers into {}; taking the "
                    "remote's version there",
                    fmt::join(*marked, ", ")));
    auto there_tree = commit_tree_id(objects, checker.sides().there);
    if (!there_tree) return there_tree.err();
    std::vector<TreeChange> fetched;
    for (const std::string& path : *marked) {
      std::optional<TreeEntry> entry = tree_entry(objects, *there_tree, path);
      // Where the fetched side has a folder there, the file just goes, and
      // the check below keeps its versions as copies.
      if (entry && entry->mode == kFolderMode) entry.reset();
      fetched.push_back({path, entry});
    }
    auto tree = update_tree(objects, resolved.tree, fetched);
    if (!tree) return tree.err();
    // What the resolution said of those names no longer holds.
    std::erase_if(resolved.kept.entries, [&](const KeptEntry& entry) {
      return std::find(marked->begin(), marked->end(), entry.path) != marked->end();
    });
    checked = keep_uncarried_versions(repo, objects, *tree, checker);
    if (!checked) return checked.err();
    marked = files_with_new_conflict_markers(repo, objects, checker.sides(), checked->tree,
                                             checked->kept);
    if (!marked) return marked.err();
    if (!marked->empty()) {
      return make_error("the result would commit conflict markers into " + marked->front());
    }
  }
  resolved.kept.append(checked->kept);
  return KeptTree{checked->tree, std::move(resolved.kept)};
}

}  // namespace penlore
