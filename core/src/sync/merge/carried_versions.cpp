/*
 * Decides whether a merge result still holds what each side wrote, by comparing trees through git
 * diff-tree and, where blob ids do not settle it, counting lines. CarryChecker diffs the common
 * commit against both sides once and keeps those lists; each check then diffs the common commit
 * and each side against the result. From these diffs it gathers the paths where a version may now
 * stand, and accepts the version if its blob is found or one of those files holds its added lines.
 * What remains is reported as uncarried, next to files that ended up under two names.
 */
#include "sync/merge/carried_versions.h"

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "storage/files/files.h"
#include "sync/git/git_runner.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The front-matter keys whose values the system writes itself.
constexpr std::string_view kStampKeys[] = {"updated:", "date:", "created:"};
// How many files git pairs up when it looks for renames (its own merge's
// limit).
constexpr const char* kRenameLimit = "-l7000";

bool is_ignore_rules(std::string_view path) {
  const size_t slash = path.rfind('/');
  return (slash == std::string_view::npos ? path : path.substr(slash + 1)) == ".gitignore";
}

std::unordered_map<std::string, int> count_map(std::string_view text, std::string_view path) {
  std::unordered_map<std::string, int> counts;
  for (auto& [line, count] : typed_line_counts(text, path)) counts[line] += count;
  return counts;
}

// Reads blobs once each for one check.
class BlobCache {
 public:
  explicit BlobCache(git_repository* repo) : repo_(repo) {}
  // The reference stays valid while later calls add blobs, because an unordered_map does not move
  // its elements when it grows; `check` relies on this, holding one text while it reads others. A
  // failed read is remembered as nullopt and not tried again.
  const std::optional<std::string>& get(const std::string& id) {
    auto found = blobs_.find(id);
    if (found == blobs_.end()) found = blobs_.emplace(id, read_blob(repo_, id)).first;
    return found->second;
  }

 private:
  git_repository* repo_;
  std::unordered_map<std::string, std::optional<std::string>> blobs_;
};

}  // namespace

Result<std::vector<PathChange>> diff_trees(const fs::path& repo, const std::string& from,
                                          const std::string& to) {
  // With -z each field ends in a NUL and paths come unquoted, so names with spaces, quotes or line
  // breaks are read as they are. --end-of-options keeps `from` and `to` from being taken for
  // options.
  auto run = run_git(repo, {"diff-tree", "-r", "-z", "-M", kRenameLimit, "--no-commit-id",
                            "--end-of-options", from, to});
  if (!run) return run.err();
  if (run->exit_code != 0) {
    std::string detail(trim(decode_git_text(run->stderr_bytes)));
    return make_error(detail.empty() ? "git diff-tree failed" : detail);
  }
  std::vector<PathChange> changes;
  const std::string& out = run->stdout_bytes;
  size_t at = 0;
  // Gives the next NUL-terminated field, or nullopt at the end of the output, which ends the loop
  // below. A last field without its NUL is still returned.
  auto next_field = [&]() -> std::optional<std::string> {
    if (at >= out.size()) return std::nullopt;
    size_t end = out.find('\0', at);
    if (end == std::string::npos) end = out.size();
    std::string field = out.substr(at, end - at);
    at = end + 1;
    return field;
  };
  while (auto head = next_field()) {
    // ":<old mode> <new mode> <old id> <new id> <status><score>"
    if (head->empty() || (*head)[0] != ':') return make_error("git diff-tree gave an unreadable line");
    PathChange change;
    std::vector<std::string> parts;
    size_t start = 1;
    // Splits the header after its colon: ":100644 100644 <id> <id> R095" gives five parts, the
    // last read as status 'R' and score 95.
    while (start <= head->size()) {
      size_t space = head->find(' ', start);
      if (space == std::string::npos) space = head->size();
      parts.push_back(head->substr(start, space - start));
      start = space + 1;
    }
    if (parts.size() != 5 || parts[4].empty()) return make_error("git diff-tree gave an unreadable line");
    change.old_mode = parts[0];
    change.new_mode = parts[1];
    change.old_id = parts[2];
    change.new_id = parts[3];
    change.status = parts[4][0];
    if (parts[4].size() > 1) change.score = std::atoi(parts[4].c_str() + 1);
    auto path = next_field();
    if (!path) return make_error("git diff-tree gave a line without its path");
    change.old_path = change.new_path = *path;
    // Only these two carry a second path. It has to be consumed here, or the next turn of the loop
    // would take it for a header and fail.
    if (change.status == 'R' || change.status == 'C') {
      auto second = next_field();
      if (!second) return make_error("git diff-tree gave a rename without its new path");
      change.new_path = *second;
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

// Counts into an ordered map of copied strings, so the result is sorted by line and does not point
// into `text`.
std::vector<std::pair<std::string, int>> typed_line_counts(std::string_view text,
                                                           std::string_view path) {
  std::set<std::string_view> layout_rules;
  if (is_ignore_rules(path)) {
    for (std::string_view rule : split_lines(kGitignoreText)) layout_rules.insert(trim(rule));
  }
  std::map<std::string, int> counts;
  const std::vector<std::string_view> lines = split_lines(text);
  // Front matter opens only on the very first line; a "---" further down in other texts is an
  // ordinary line. If the closing "---" is missing, the whole text is treated as front matter and
  // stamp lines are skipped throughout.
  const bool front_matter = !lines.empty() && trim(lines[0]) == "---";
  bool in_front_matter = front_matter;
  for (size_t i = 0; i < lines.size(); ++i) {
    // White space at the end is dropped but indentation is kept, so an indented line differs from
    // the same words at the margin.
    std::string_view line = trim_end(lines[i]);
    if (in_front_matter && i > 0 && trim(line) == "---") {
      in_front_matter = false;
      continue;
    }
    if (trim(line).empty() || layout_rules.contains(trim(line))) continue;
    if (in_front_matter) {
      bool stamp = false;
      for (std::string_view key : kStampKeys) stamp = stamp || trim(line).starts_with(key);
      if (stamp) continue;
    }
    ++counts[std::string(line)];
  }
  return {counts.begin(), counts.end()};
}

// Works on counts, not positions: a line that stands once in `common` and three times in `side`
// was added twice, so a `result` with two of it passes and one with a single one fails. Lines the
// side removed are not looked at, so a side that only deletes lines passes.
bool holds_added_lines(std::string_view common, std::string_view side, std::string_view result,
                       std::string_view path) {
  const auto before = count_map(common, path);
  const auto after = count_map(result, path);
  for (const auto& [line, count] : typed_line_counts(side, path)) {
    auto had = before.find(line);
    const int added = count - (had == before.end() ? 0 : had->second);
    if (added <= 0) continue;
    auto kept = after.find(line);
    if (kept == after.end() || kept->second < added) return false;
  }
  return true;
}

// `objects` is borrowed and has to outlive the checker.
CarryChecker::CarryChecker(fs::path repo, git_repository* objects, MergeSides sides)
    : repo_(std::move(repo)), objects_(objects), sides_(std::move(sides)) {}

// `read_` is set only once both diffs are in, so after a failure the next call starts over instead
// of working with half the lists.
Status CarryChecker::read_sides() {
  if (read_) return ok_status();
  base_tree_ = sides_.base;
  // The empty tree is already a tree and has no commit to look up; any other base is resolved,
  // because tree entries are looked up by tree id.
  if (sides_.base != kEmptyTreeId) {
    auto tree = commit_tree_id(objects_, sides_.base);
    if (!tree) return tree.err();
    base_tree_ = *tree;
  }
  for (MergeSide side : {MergeSide::here, MergeSide::there}) {
    auto written =
        diff_trees(repo_, sides_.base, side == MergeSide::here ? sides_.here : sides_.there);
    if (!written) return written.err();
    written_[static_cast<size_t>(side)] = std::move(*written);
  }
  read_ = true;
  return ok_status();
}

// May be called before any `check`, since it reads the sides itself. A deletion leaves no new
// blob, so only its old id is compared.
Result<bool> CarryChecker::shows_version(MergeSide side, const std::string& id) {
  if (Status read = read_sides(); !read) return read.err();
  for (const PathChange& change : written_[static_cast<size_t>(side)]) {
    if (change.status != 'D' && change.new_id == id) return true;
    if (change.old_id == id) return true;
  }
  return false;
}

Result<CarryCheck> CarryChecker::check(const std::string& result_tree) {
  if (Status read = read_sides(); !read) return read.err();
  const fs::path& repo = repo_;
  git_repository* objects = objects_;
  const std::string& base_tree = base_tree_;
  CarryCheck check;
  BlobCache blobs(objects);
  auto base_to_result = diff_trees(repo, sides_.base, result_tree);
  if (!base_to_result) return base_to_result.err();
  // Where each file of the common commit went in the result.
  std::unordered_map<std::string, const PathChange*> result_of_base;
  // The map points into `base_to_result`, which must stay unchanged while it is used. An added
  // file is left out: its old_path merely repeats the new one and names nothing in the common
  // commit.
  for (const PathChange& change : *base_to_result) {
    if (change.status != 'A') result_of_base.emplace(change.old_path, &change);
  }
  // Base path -> where the name this machine gave it stands in the result.
  std::map<std::string, std::string> renamed_here;
  // The order matters: the pass for `here` fills `renamed_here`, and the pass for `there` compares
  // its own renames with it.
  for (MergeSide side : {MergeSide::here, MergeSide::there}) {
    const std::string& commit = side == MergeSide::here ? sides_.here : sides_.there;
    const std::vector<PathChange>& written = written_[static_cast<size_t>(side)];
    auto to_result = diff_trees(repo, commit, result_tree);
    if (!to_result) return to_result.err();
    std::unordered_map<std::string, const PathChange*> result_of_side;
    std::set<std::string> moved_content;  // ids the result holds at another path
    for (const PathChange& change : *to_result) {
      if (change.status != 'A') result_of_side.emplace(change.old_path, &change);
      // Only paths that differ between the side and the result are listed, so this set lacks the
      // unchanged files; those are settled by their absence from `result_of_side`.
      if (change.status != 'D') moved_content.insert(change.new_id);
    }

    // Where the side's file at `path` stands in the result: a name the
    // merge moved it to (into a folder the other side renamed), or none.
    auto in_result = [&](const std::string& path) -> std::optional<std::string> {
      auto went = result_of_side.find(path);
      // A path the diff does not list is the same in both trees, so it stands where it was.
      if (went == result_of_side.end()) return path;
      if (went->second->status == 'D') return std::nullopt;
      return went->second->new_path;
    };
    for (const PathChange& version : written) {
      if (version.status == 'R' && side == MergeSide::here) {
        if (auto at = in_result(version.new_path)) renamed_here[version.old_path] = *at;
      }
      // If a/n.md became b/n.md here and c/n.md there, and the result has both, the pair is
      // reported. When the merge brought both names to one path, the names are equal and there is
      // no duplicate. The entries are looked up to make sure that a regular file stands at each
      // name.
      if (version.status == 'R' && side == MergeSide::there) {
        auto here_name = renamed_here.find(version.old_path);
        const std::optional<std::string> there_name = in_result(version.new_path);
        if (here_name != renamed_here.end() && there_name && here_name->second != *there_name) {
          auto at_here = tree_entry(objects, result_tree, here_name->second);
          auto at_there = tree_entry(objects, result_tree, *there_name);
          if (at_here && at_there && is_file_mode(at_here->mode) && is_file_mode(at_there->mode)) {
            check.duplicates.push_back({here_name->second, *there_name});
          }
        }
      }
      if (version.status == 'D' || !is_file_mode(version.new_mode)) continue;
      const std::string& path = version.new_path;
      std::vector<std::string> candidates;
      bool carried = false;
      // Follows the side's file into the result. A rename with score 100 settles it; one with
      // score 95 makes the new path a candidate for the line check, as an edit in place does for
      // the old path. A deleted file gives no candidate here, but may still be found by its blob
      // or through the common version below.
      if (auto went = result_of_side.find(path); went == result_of_side.end()) {
        carried = true;  // the result has it unchanged
      } else if (went->second->status == 'R') {
        carried = went->second->score == 100;
        candidates.push_back(went->second->new_path);
      } else if (went->second->status != 'D') {
        candidates.push_back(path);
      }
      // The same blob at another changed path is enough, for example when the merge put this
      // version into a conflict copy.
      carried = carried || moved_content.contains(version.new_id);
      const bool had_common = version.status != 'A';
      if (!carried && had_common) {
        // The side may have renamed the file while the result kept its edits under the common name
        // or under the other side's new one, so the place where the common version went is tried
        // too. No entry in the map means that the result left that file untouched at its old path.
        auto went = result_of_base.find(version.old_path);
        if (went == result_of_base.end()) {
          candidates.push_back(version.old_path);
        } else if (went->second->status != 'D') {
          candidates.push_back(went->second->new_path);
        }
      }
      if (!carried) {
        const std::optional<std::string>& text = blobs.get(version.new_id);
        // Without the side's text nothing can be said about the version, so the check fails as a
        // whole instead of reporting it either way.
        if (!text) return make_error("could not read " + path + " of a side of the merge");
        std::string common;
        if (had_common) {
          if (auto entry = tree_entry(objects, base_tree, version.old_path);
              entry && is_file_mode(entry->mode)) {
            // A common version that cannot be read counts as empty, as for an added file: every
            // counted line of the side must then be in the result, which can only make the check
            // stricter.
            common = blobs.get(entry->id).value_or(std::string());
          }
        }
        const bool binary = looks_binary(*text);
        for (const std::string& candidate : candidates) {
          auto entry = tree_entry(objects, result_tree, candidate);
          if (!entry || !is_file_mode(entry->mode)) continue;
          if (entry->id == version.new_id) {
            carried = true;
            break;
          }
          if (binary) continue;
          const std::optional<std::string>& held = blobs.get(entry->id);
          // An unreadable or binary candidate does not count as carrying the text. The side's own
          // `path` decides whether the ignore-rules lines are skipped, whatever the candidate is
          // called.
          if (held && !looks_binary(*held) && holds_added_lines(common, *text, *held, path)) {
            carried = true;
            break;
          }
        }
      }
      if (!carried) {
        // Records path, mode and blob id as the side had them, so the version can still be fetched
        // from the objects.
        check.uncarried.push_back({side, path, TreeEntry{version.new_mode, version.new_id}});
      }
    }
  }
  return check;
}

}  // namespace penlore
