#include "sync/merge_conflicts.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <set>

#include "storage/files/data_layout.h"
#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"
#include "sync/git_runner.h"
#include "sync/progress.h"
#include "utils/datetime.h"
#include "utils/text_file.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

constexpr std::string_view kConflictMark = ".conflict-";
constexpr const char* kLinkMode = "120000";
constexpr const char* kSubmoduleMode = "160000";
// The host part of a copy that keeps the other machine's version.
constexpr const char* kOtherSideHost = "remote";

struct StageEntry {
  std::string mode;
  std::string blob;
  bool present = false;
};
// The stages of one unmerged path: 1 the common ancestor, 2 this side, 3 the
// remote's side.
using Stages = std::array<StageEntry, 4>;


// `git ls-files -u -z`: "<mode> <object> <stage>\t<path>" per entry.
std::map<std::string, Stages> unmerged_stages(const fs::path& repo) {
  std::map<std::string, Stages> stages;
  auto listed = run_git(repo, {"ls-files", "-u", "-z"});
  if (!listed || listed->exit_code != 0) return stages;
  for (const std::string& entry : split_nul(listed->stdout_bytes)) {
    const size_t tab = entry.find('\t');
    if (tab == std::string::npos || tab < 1) continue;
    const char stage = entry[tab - 1];
    if (stage < '1' || stage > '3') continue;
    const size_t space = entry.find(' ');
    const size_t second = space == std::string::npos ? space : entry.find(' ', space + 1);
    if (second == std::string::npos || second > tab) continue;
    StageEntry& slot = stages[entry.substr(tab + 1)][static_cast<size_t>(stage - '0')];
    slot.mode = entry.substr(0, space);
    slot.blob = entry.substr(space + 1, second - space - 1);
    slot.present = true;
  }
  return stages;
}

std::optional<std::string> blob_bytes(const fs::path& repo, const std::string& blob) {
  auto shown = run_git(repo, {"cat-file", "blob", blob});
  if (!shown || shown->exit_code != 0) return std::nullopt;
  return std::move(shown->stdout_bytes);
}

// Whether `rev` names a commit whose tree has an entry at `path`.
bool in_commit(const fs::path& repo, const std::string& rev, const std::string& path) {
  auto shown = run_git(repo, {"cat-file", "-e", rev + ":" + path});
  return shown && shown->exit_code == 0;
}

Status git_step(const fs::path& repo, std::vector<std::string> args,
                const std::vector<std::string>& paths) {
  if (paths.empty()) return ok_status();
  args.push_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  auto run = run_git_output(repo, args);
  if (!run) return run.err();
  if (!run->success)
    return make_error(run->stderr_text.empty() ? "git command failed" : run->stderr_text);
  return ok_status();
}

// A free name for the conflict copy of `rel_path`.
std::string free_copy_path(const fs::path& repo, const std::string& rel_path,
                           const std::string& stamp, const std::string& host,
                           const std::set<std::string>& taken) {
  std::string candidate = conflict_copy_path(rel_path, stamp, host);
  for (int n = 2; entry_exists(repo / candidate) || taken.contains(candidate); ++n) {
    candidate = conflict_copy_path(rel_path, stamp + "-" + std::to_string(n), host);
  }
  return candidate;
}

// The regular file at `rel_path` in the working tree; nothing when there is
// none (gone, a folder, a link).
std::optional<std::string> working_file(const fs::path& repo, const std::string& rel_path) {
  struct stat info;
  if (::lstat((repo / rel_path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto bytes = read_file_bytes(repo / rel_path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The name a side had before git moved it aside as "<name>~<side>" because
// the other side put a folder or another kind of file there; nothing for
// any other path.
std::optional<std::string> moved_aside_from(const fs::path& repo, const std::string& path) {
  const size_t tilde = path.rfind('~');
  const size_t slash = path.rfind('/');
  if (tilde == std::string::npos || tilde == 0 ||
      (slash != std::string::npos && tilde < slash + 2)) {
    return std::nullopt;
  }
  const std::string name = path.substr(0, tilde);
  if (in_commit(repo, "HEAD", path) || in_commit(repo, "MERGE_HEAD", path)) return std::nullopt;
  if (!in_commit(repo, "HEAD", name) && !in_commit(repo, "MERGE_HEAD", name)) return std::nullopt;
  return name;
}

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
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

// Where HEAD has the path, its blob is this machine's version exactly: the
// "ours" stage of a rename on both sides holds git's merge of the two, not
// the local text. Elsewhere (the other side renamed the file) the stage is
// the local text.
void prefer_head_versions(const fs::path& repo, std::vector<LocalSide>& sides) {
  if (sides.empty()) return;
  std::vector<std::string> args = {"ls-tree", "-z", "HEAD", "--"};
  for (const LocalSide& side : sides) args.push_back(side.path);
  auto listed = run_git(repo, args);
  if (!listed || listed->exit_code != 0) return;
  std::map<std::string, std::pair<std::string, std::string>> in_head;
  for (const std::string& entry : split_nul(listed->stdout_bytes)) {
    // "<mode> <type> <object>\t<path>"
    const size_t tab = entry.find('\t');
    const size_t first = entry.find(' ');
    const size_t second = first == std::string::npos ? first : entry.find(' ', first + 1);
    if (tab == std::string::npos || second == std::string::npos || second > tab) continue;
    in_head[entry.substr(tab + 1)] = {entry.substr(0, first), entry.substr(second + 1, tab - second - 1)};
  }
  for (LocalSide& side : sides) {
    auto found = in_head.find(side.path);
    if (found == in_head.end()) continue;
    side.mode = found->second.first;
    side.blob = found->second.second;
  }
}

// One copy to write: the version of `original` that the merged tree lacks.
struct PlannedCopy {
  std::string original;
  std::string path;
  std::string bytes;
  bool this_machine = true;
};

}  // namespace

void MergeResolution::append(const MergeResolution& later) {
  auto add = [](auto& into, const auto& from) { into.insert(into.end(), from.begin(), from.end()); };
  add(conflict_copies, later.conflict_copies);
  add(other_copies, later.other_copies);
  add(kept_notes, later.kept_notes);
  add(kept_local_folders, later.kept_local_folders);
}

std::vector<std::string> unmerged_paths(const fs::path& repo) {
  std::vector<std::string> paths;
  for (const auto& [path, stages] : unmerged_stages(repo)) paths.push_back(path);
  return paths;
}

std::vector<LocalSide> local_sides_of_conflicts(const fs::path& repo) {
  std::vector<LocalSide> sides;
  for (const auto& [path, stages] : unmerged_stages(repo)) {
    if (stages[2].present) sides.push_back({path, stages[2].mode, stages[2].blob});
  }
  prefer_head_versions(repo, sides);
  return sides;
}

std::vector<std::string> uncommitted_deletions(const fs::path& repo) {
  auto listed = run_git(repo, {"ls-files", "--deleted", "-z"});
  if (!listed || listed->exit_code != 0) return {};
  return split_nul(listed->stdout_bytes);
}

std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host) {
  const size_t slash = rel_path.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = rel_path.rfind('.');
  // A leading dot starts a name, not an extension.
  if (dot == std::string_view::npos || dot <= name_start) dot = rel_path.size();
  return fmt::format("{}{}{}-{}{}", rel_path.substr(0, dot), kConflictMark, stamp, host,
                     rel_path.substr(dot));
}

std::optional<std::string> conflict_copy_original(std::string_view copy_path) {
  const size_t mark = copy_path.rfind(kConflictMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const size_t slash = copy_path.rfind('/');
  if (slash != std::string_view::npos && mark < slash) return std::nullopt;
  // Neither the stamp nor the host holds a dot: the original's extension
  // (".png.md" for an image's companion note) is all after the first one.
  const size_t dot = copy_path.find('.', mark + kConflictMark.size());
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : copy_path.substr(dot);
  return std::string(copy_path.substr(0, mark)) + std::string(ext);
}

std::string conflict_copy_title(std::string_view title, std::string_view host,
                                std::string_view time) {
  return fmt::format("{} (conflict copy, {}, {})", title, host, time);
}

std::string mark_conflict_copy(std::string_view text, std::string_view original_path,
                               std::string_view host, std::string_view time) {
  std::string title = front_matter_value(text, "title")
                          .value_or(derive_title(fs::path(std::string(original_path)), text));
  // One line: the value ends at the line's end.
  std::replace(title.begin(), title.end(), '\n', ' ');
  std::replace(title.begin(), title.end(), '\r', ' ');
  return set_front_matter_values(text, {{"title", conflict_copy_title(title, host, time)},
                                        {std::string(kConflictCopyOfKey), std::string(original_path)}});
}

std::string short_host_name() {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  std::string host;
  if (::gethostname(buffer.data(), buffer.size() - 1) == 0) host = buffer.data();
  host = host.substr(0, host.find('.'));
  std::string cleaned;
  for (char c : host) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (keep) cleaned += c;
  }
  return cleaned.empty() ? "host" : cleaned.substr(0, 32);
}

Result<MergeResolution> finish_remote_wins_merge(const fs::path& repo,
                                                 const std::vector<LocalSide>& local_sides,
                                                 const std::string& message) {
  MergeResolution resolution;
  std::vector<std::string> theirs;   // take the remote's side
  std::vector<std::string> keep;     // the file as it stands in the working tree
  std::vector<std::string> removed;  // gone on both sides, or moved aside and copied
  std::map<std::string, LocalSide> candidates;
  for (const LocalSide& side : local_sides) candidates.emplace(side.path, side);

  const TimePoint merged_at = now();
  const std::string stamp = local_time_text(merged_at, "%Y%m%dT%H%M%S");
  const std::string shown_time = local_time_text(merged_at, "%Y-%m-%d %H:%M");
  const std::string host = short_host_name();
  std::vector<PlannedCopy> copies;
  std::set<std::string> taken;

  auto base = run_git_output(repo, {"merge-base", "HEAD", "MERGE_HEAD"});
  const std::string base_commit = base && base->success ? base->stdout_text : std::string();
  const std::map<std::string, Stages> unmerged = unmerged_stages(repo);
  // The names whose other side git moved aside: what stays at such a name
  // was replaced (by a folder, a link), not deleted.
  std::map<std::string, std::string> moved_aside;
  for (const auto& [path, stages] : unmerged) {
    if (std::optional<std::string> name = moved_aside_from(repo, path)) moved_aside[path] = *name;
  }
  std::set<std::string> replaced;
  for (const auto& [path, name] : moved_aside) replaced.insert(name);
  std::vector<LocalSide> unmerged_here;
  for (const auto& [path, stages] : unmerged) {
    if (stages[2].present && !moved_aside.contains(path)) {
      unmerged_here.push_back({path, stages[2].mode, stages[2].blob});
    }
  }
  prefer_head_versions(repo, unmerged_here);
  for (const LocalSide& side : unmerged_here) candidates.emplace(side.path, side);

  for (const auto& [path, stages] : unmerged) {
    if (auto aside = moved_aside.find(path); aside != moved_aside.end()) {
      const std::string* name = &aside->second;
      // A side git had to put elsewhere: it becomes a copy beside the name.
      const bool here = stages[2].present;
      const StageEntry& side = here ? stages[2] : stages[3];
      removed.push_back(path);
      candidates.erase(path);
      if (!side.present || side.mode == kLinkMode || side.mode == kSubmoduleMode) continue;
      std::optional<std::string> bytes = blob_bytes(repo, side.blob);
      if (!bytes) return make_error("could not read the version of " + path + " that git set aside");
      const std::string copy = free_copy_path(repo, *name, stamp, here ? host : kOtherSideHost, taken);
      taken.insert(copy);
      copies.push_back({*name, copy, std::move(*bytes), here});
      continue;
    }
    const bool in_base = !base_commit.empty() && !replaced.contains(path) &&
                         in_commit(repo, base_commit, path);
    if (stages[2].present && stages[3].present) {
      theirs.push_back(path);
    } else if (stages[2].present) {
      keep.push_back(path);
      if (in_base) resolution.kept_notes.push_back({path, true});
    } else if (stages[3].present) {
      theirs.push_back(path);
      if (in_base) resolution.kept_notes.push_back({path, false});
    } else {
      removed.push_back(path);
    }
  }
  if (auto step = git_step(repo, {"checkout", "--theirs"}, theirs); !step) return step.err();
  if (auto step = git_step(repo, {"rm", "-q", "--cached", "--ignore-unmatch"}, removed); !step) {
    return step.err();
  }
  for (const std::string& path : removed) {
    std::error_code ec;
    fs::remove(repo / path, ec);
  }

  // Every local version the merged tree does not hold.
  for (const auto& [path, side] : candidates) {
    // A link holds no text of the user's; a submodule is not ours to copy.
    if (side.mode == kLinkMode || side.mode == kSubmoduleMode) continue;
    std::optional<std::string> local = blob_bytes(repo, side.blob);
    if (!local) return make_error("could not read the local version of " + path);
    if (working_file(repo, path) == local) continue;
    const std::string copy = free_copy_path(repo, path, stamp, host, taken);
    taken.insert(copy);
    copies.push_back({path, copy, std::move(*local), true});
  }

  // An image (or any file with a companion note) and its copy each keep a
  // note of their own: the copy's note, named as the copy's companion, links
  // the copy, so that both rows show and open their own picture.
  std::map<std::string, PlannedCopy> note_copies;
  for (const PlannedCopy& copy : copies) {
    if (copy.this_machine && !is_markdown_name(copy.original)) note_copies.emplace(copy.original + ".md", PlannedCopy{});
  }
  std::vector<PlannedCopy> planned;
  for (PlannedCopy& copy : copies) {
    auto note = note_copies.find(copy.original);
    if (copy.this_machine && note != note_copies.end()) {
      note->second = std::move(copy);
    } else {
      planned.push_back(std::move(copy));
    }
  }
  for (size_t i = 0, files = planned.size(); i < files; ++i) {
    const PlannedCopy& file = planned[i];
    if (!file.this_machine || is_markdown_name(file.original)) continue;
    const std::string note = file.original + ".md";
    PlannedCopy& local_note = note_copies[note];
    std::optional<std::string> text =
        local_note.path.empty() ? working_file(repo, note) : std::optional(local_note.bytes);
    if (!text || !is_valid_utf8(*text)) {
      // No note to pair with the copy: the note's own copy stays as it is.
      if (!local_note.path.empty()) planned.push_back(std::move(local_note));
      continue;
    }
    PlannedCopy companion{note, file.path + ".md",
                          relink(*text, base_name(file.original), base_name(file.path)), true};
    planned.push_back(std::move(companion));
  }
  copies = std::move(planned);

  std::vector<std::string> add = theirs;
  add.insert(add.end(), keep.begin(), keep.end());
  for (const PlannedCopy& copy : copies) {
    // A Markdown copy says what it is wherever it is listed; other files
    // (images, text that is no UTF-8) keep their bytes and the name alone.
    const std::string shown_host = copy.this_machine ? host : kOtherSideHost;
    const std::string bytes = is_markdown_name(copy.original) && is_valid_utf8(copy.bytes)
                                  ? mark_conflict_copy(copy.bytes, copy.original, shown_host,
                                                       shown_time)
                                  : copy.bytes;
    if (auto written = write_file_atomically(repo / copy.path, bytes); !written) {
      return written.err();
    }
    print_sync_line(fmt::format("Kept the {} version of {} as {}",
                                copy.this_machine ? "local" : "remote", copy.original, copy.path));
    (copy.this_machine ? resolution.conflict_copies : resolution.other_copies).push_back(copy.path);
    add.push_back(copy.path);
  }
  if (auto step = git_step(repo, {"add"}, add); !step) return step.err();
  auto commit = run_git_output(repo, {"commit", "-q", "--no-verify", "-m", message});
  if (!commit) return commit.err();
  if (!commit->success) {
    return make_error(commit->stderr_text.empty() ? "git command failed" : commit->stderr_text);
  }
  return resolution;
}

std::string conflict_summary(const MergeResolution& kept) {
  std::vector<std::string> parts;
  auto joined = [](const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
      if (!text.empty()) text += ", ";
      text += path;
    }
    return text;
  };
  if (!kept.conflict_copies.empty()) {
    parts.push_back(kept.conflict_copies.size() == 1
                        ? "kept 1 local version as a conflict copy: " + joined(kept.conflict_copies)
                        : fmt::format("kept {} local versions as conflict copies: {}",
                                      kept.conflict_copies.size(), joined(kept.conflict_copies)));
  }
  if (!kept.other_copies.empty()) {
    parts.push_back(fmt::format("kept {} from another machine as {}: {}",
                                kept.other_copies.size() == 1 ? "1 version" : fmt::format("{} versions", kept.other_copies.size()),
                                kept.other_copies.size() == 1 ? "a conflict copy" : "conflict copies",
                                joined(kept.other_copies)));
  }
  for (const KeptNote& note : kept.kept_notes) {
    parts.push_back(
        note.edited_here
            ? fmt::format("kept {}, edited here and deleted on another machine", note.path)
            : fmt::format("kept {}, deleted here and edited on another machine", note.path));
  }
  if (!kept.kept_local_folders.empty()) {
    parts.push_back("kept this machine's own " + joined(kept.kept_local_folders) +
                    " over what the remote tracks there");
  }
  std::string summary;
  for (const std::string& part : parts) {
    if (!summary.empty()) summary += "; ";
    summary += part;
  }
  return summary;
}

}  // namespace penlore
