#include "sync/merge/tree_merge.h"

#include <string_view>

#include "sync/git/git_runner.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// A local history longer than this is merged, not replayed: a git run per
// commit would cost more than the linear history is worth.
constexpr size_t kMostReplayedCommits = 200;

// The type of git's message for a path it moved into a renamed folder.
constexpr std::string_view kMovedWithRenamedFolder = "Path updated due to directory rename";

// NUL-separated fields, empty ones kept (git's "-z" output marks the end of
// a section with an empty field).
std::vector<std::string_view> nul_fields(std::string_view bytes) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    fields.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// "<mode> <object> <stage>\t<path>"
bool add_conflict_entry(std::string_view field, std::map<std::string, ConflictStages>& conflicts) {
  const size_t tab = field.find('\t');
  const size_t space = field.find(' ');
  const size_t second = space == std::string_view::npos ? space : field.find(' ', space + 1);
  if (tab == std::string_view::npos || second == std::string_view::npos || second > tab ||
      tab != second + 2) {
    return false;
  }
  const char stage = field[second + 1];
  if (stage < '1' || stage > '3') return false;
  conflicts[std::string(field.substr(tab + 1))][static_cast<size_t>(stage - '0')] =
      TreeEntry{std::string(field.substr(0, space)),
                std::string(field.substr(space + 1, second - space - 1))};
  return true;
}

}  // namespace

Result<TreeMerge> merge_commits(const fs::path& repo, const std::string& ours,
                                const std::string& theirs, bool unrelated) {
  // Renames followed, into renamed folders too, whatever the user's own
  // configuration says: what the merge keeps is checked with renames.
  std::vector<std::string> args = {"-c", "merge.renames=true", "-c", "merge.directoryRenames=true"};
  args.insert(args.end(), {"merge-tree", "--write-tree", "-z"});
  if (unrelated) args.push_back("--allow-unrelated-histories");
  args.insert(args.end(), {"--end-of-options", ours, theirs});
  auto run = run_git(repo, args);
  if (!run) return run.err();
  if (run->exit_code != 0 && run->exit_code != 1) {
    std::string detail(trim(decode_git_text(run->stderr_bytes)));
    return make_error(detail.empty() ? "git merge-tree failed" : detail);
  }
  const std::vector<std::string_view> fields = nul_fields(run->stdout_bytes);
  if (fields.empty() || fields[0].size() != 40) return make_error("git merge-tree gave no tree");
  TreeMerge merge;
  merge.tree = std::string(fields[0]);
  size_t at = 1;
  if (run->exit_code == 1) {
    for (; at < fields.size() && !fields[at].empty(); ++at) {
      if (!add_conflict_entry(fields[at], merge.conflicts)) {
        return make_error("git merge-tree gave an unreadable conflict entry");
      }
    }
    ++at;
    // The messages: a count of paths, the paths, a type and the message.
    while (at < fields.size()) {
      size_t count = 0;
      for (char c : fields[at]) count = c >= '0' && c <= '9' ? count * 10 + (c - '0') : count;
      const size_t first_path = at + 1;
      at += 1 + count;
      if (at + 1 >= fields.size()) break;
      if (fields[at].starts_with("CONFLICT")) {
        merge.messages.emplace_back(trim(decode_git_text(fields[at + 1])));
      }
      // The path where git put it, then where the side had it.
      if (fields[at] == kMovedWithRenamedFolder && count == 2) {
        merge.moved_into_renamed_folder.emplace(fields[first_path], fields[first_path + 1]);
      }
      at += 2;
    }
    // git says "conflicts" only with an entry to show for them.
    if (merge.conflicts.empty()) return make_error("git merge-tree reported conflicts without paths");
  }
  return merge;
}

Result<std::optional<std::string>> replay_commits(const fs::path& repo, git_repository* objects,
                                                  const std::string& base,
                                                  const std::string& ours,
                                                  const std::string& onto) {
  auto listed = run_git_checked(repo, {"rev-list", "--reverse", "--topo-order", "--parents",
                                       "--end-of-options", ours, "^" + base});
  if (!listed) return listed.err();
  std::vector<std::pair<std::string, std::string>> commits;  // commit, its parent
  for (std::string_view line : split_lines(*listed)) {
    if (line.empty()) continue;
    if (line.size() != 81) return std::optional<std::string>();  // a merge, or a root commit
    commits.emplace_back(line.substr(0, 40), line.substr(41));
  }
  if (commits.size() > kMostReplayedCommits) return std::optional<std::string>();
  std::string tip = onto;
  auto tip_tree = commit_tree_id(objects, tip);
  if (!tip_tree) return tip_tree.err();
  for (const auto& [commit, parent] : commits) {
    // A commit of the tip's tree on the replayed commit's parent: merging
    // the replayed commit into it applies exactly that commit's change.
    auto stand_in = create_commit(objects, *tip_tree, {parent}, "replay");
    if (!stand_in) return stand_in.err();
    auto merged = merge_commits(repo, *stand_in, commit);
    if (!merged) return merged.err();
    if (!merged->clean()) return std::optional<std::string>();
    if (merged->tree == *tip_tree) continue;
    auto kept = commit_author_and_message(objects, commit);
    if (!kept) return kept.err();
    auto replayed = create_commit(objects, merged->tree, {tip}, kept->second, kept->first);
    if (!replayed) return replayed.err();
    tip = *replayed;
    tip_tree = merged->tree;
  }
  return std::optional<std::string>(tip);
}

}  // namespace penlore
