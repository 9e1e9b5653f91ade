#include "sync/merge_conflicts.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "storage/index/document_fields.h"
#include "sync/git_runner.h"
#include "sync/progress.h"
#include "utils/datetime.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The stages of one unmerged path: 1 the common ancestor, 2 this side, 3 the
// remote's side.
using Stages = std::array<bool, 4>;

// Splits git's NUL-separated output.
std::vector<std::string> nul_separated(std::string_view bytes) {
  std::vector<std::string> items;
  while (!bytes.empty()) {
    const size_t end = std::min(bytes.find('\0'), bytes.size());
    if (end > 0) items.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return items;
}

// `git ls-files -u -z`: "<mode> <object> <stage>\t<path>" per entry.
std::map<std::string, Stages> unmerged_stages(const fs::path& repo) {
  std::map<std::string, Stages> stages;
  auto listed = run_git(repo, {"ls-files", "-u", "-z"});
  if (!listed || listed->exit_code != 0) return stages;
  for (const std::string& entry : nul_separated(listed->stdout_bytes)) {
    const size_t tab = entry.find('\t');
    if (tab == std::string::npos || tab < 1) continue;
    const char stage = entry[tab - 1];
    if (stage < '1' || stage > '3') continue;
    stages[entry.substr(tab + 1)][static_cast<size_t>(stage - '0')] = true;
  }
  return stages;
}

// The bytes of `path` in `commit`; nothing when the commit lacks it.
std::optional<std::string> blob_at(const fs::path& repo, const std::string& commit,
                                   const std::string& path) {
  auto shown = run_git(repo, {"cat-file", "blob", commit + ":" + path});
  if (!shown || shown->exit_code != 0) return std::nullopt;
  return std::move(shown->stdout_bytes);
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
                           const std::string& stamp, const std::string& host) {
  std::string candidate = conflict_copy_path(rel_path, stamp, host);
  for (int n = 2; entry_exists(repo / candidate); ++n) {
    candidate = conflict_copy_path(rel_path, stamp + "-" + std::to_string(n), host);
  }
  return candidate;
}

}  // namespace

std::vector<std::string> unmerged_paths(const fs::path& repo) {
  std::vector<std::string> paths;
  for (const auto& [path, stages] : unmerged_stages(repo)) paths.push_back(path);
  return paths;
}

std::vector<std::string> uncommitted_deletions(const fs::path& repo) {
  auto listed = run_git(repo, {"ls-files", "--deleted", "-z"});
  if (!listed || listed->exit_code != 0) return {};
  return nul_separated(listed->stdout_bytes);
}

std::string conflict_copy_path(std::string_view rel_path, std::string_view stamp,
                               std::string_view host) {
  const size_t slash = rel_path.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = rel_path.rfind('.');
  // A leading dot starts a name, not an extension.
  if (dot == std::string_view::npos || dot <= name_start) dot = rel_path.size();
  return fmt::format("{}.conflict-{}-{}{}", rel_path.substr(0, dot), stamp, host,
                     rel_path.substr(dot));
}

std::optional<std::string> conflict_copy_original(std::string_view copy_path) {
  const size_t mark = copy_path.rfind(".conflict-");
  if (mark == std::string_view::npos) return std::nullopt;
  const size_t slash = copy_path.rfind('/');
  if (slash != std::string_view::npos && mark < slash) return std::nullopt;
  // The original's extension follows the host, which holds no dot.
  const size_t dot = copy_path.rfind('.');
  const std::string_view ext = dot == mark ? std::string_view() : copy_path.substr(dot);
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
                                                 const std::vector<std::string>& conflicted,
                                                 const std::string& message) {
  MergeResolution resolution;
  std::vector<std::string> theirs;   // take the remote's side
  std::vector<std::string> keep;     // the file as it stands in the working tree
  std::vector<std::string> removed;  // gone on both sides
  std::vector<std::string> copy_candidates = conflicted;

  auto base = run_git_output(repo, {"merge-base", "HEAD", "MERGE_HEAD"});
  const std::string base_commit = base && base->success ? base->stdout_text : std::string();
  for (const auto& [path, stages] : unmerged_stages(repo)) {
    const bool in_base = !base_commit.empty() && blob_at(repo, base_commit, path).has_value();
    if (stages[2] && stages[3]) {
      theirs.push_back(path);
      copy_candidates.push_back(path);
    } else if (stages[2]) {
      keep.push_back(path);
      if (in_base) resolution.kept_notes.push_back({path, true});
    } else if (stages[3]) {
      theirs.push_back(path);
      if (in_base) resolution.kept_notes.push_back({path, false});
    } else {
      removed.push_back(path);
    }
  }
  if (auto step = git_step(repo, {"checkout", "--theirs"}, theirs); !step) return step.err();
  std::vector<std::string> add = theirs;
  add.insert(add.end(), keep.begin(), keep.end());
  if (auto step = git_step(repo, {"rm", "-q", "--cached", "--ignore-unmatch"}, removed); !step) {
    return step.err();
  }
  for (const std::string& path : removed) {
    std::error_code ec;
    fs::remove(repo / path, ec);
  }

  std::sort(copy_candidates.begin(), copy_candidates.end());
  copy_candidates.erase(std::unique(copy_candidates.begin(), copy_candidates.end()),
                        copy_candidates.end());
  const TimePoint merged_at = now();
  const std::string stamp = local_time_text(merged_at, "%Y%m%dT%H%M%S");
  const std::string shown_time = local_time_text(merged_at, "%Y-%m-%d %H:%M");
  const std::string host = short_host_name();
  for (const std::string& path : copy_candidates) {
    std::optional<std::string> local = blob_at(repo, "HEAD", path);
    if (!local) continue;
    auto merged = read_file_bytes(repo / path);
    if (merged && *merged == *local) continue;
    const std::string copy = free_copy_path(repo, path, stamp, host);
    // A Markdown copy says what it is wherever it is listed; other files
    // (images, text that is no UTF-8) keep their bytes and the name alone.
    const std::string bytes = is_markdown_name(path) && is_valid_utf8(*local)
                                  ? mark_conflict_copy(*local, path, host, shown_time)
                                  : *local;
    if (auto written = write_file_atomically(repo / copy, bytes); !written) return written.err();
    print_sync_line(fmt::format("Kept the local version of {} as {}", path, copy));
    resolution.conflict_copies.push_back(copy);
    add.push_back(copy);
  }
  if (auto step = git_step(repo, {"add"}, add); !step) return step.err();
  auto commit = run_git_output(repo, {"commit", "-q", "--no-verify", "-m", message});
  if (!commit) return commit.err();
  if (!commit->success) {
    return make_error(commit->stderr_text.empty() ? "git command failed" : commit->stderr_text);
  }
  return resolution;
}

std::string conflict_summary(const std::vector<std::string>& conflict_copies,
                             const std::vector<KeptNote>& kept_notes) {
  std::vector<std::string> parts;
  if (!conflict_copies.empty()) {
    std::string joined;
    for (const std::string& copy : conflict_copies) {
      if (!joined.empty()) joined += ", ";
      joined += copy;
    }
    parts.push_back(conflict_copies.size() == 1
                        ? "kept 1 local version as a conflict copy: " + joined
                        : fmt::format("kept {} local versions as conflict copies: {}",
                                      conflict_copies.size(), joined));
  }
  for (const KeptNote& note : kept_notes) {
    parts.push_back(
        note.edited_here
            ? fmt::format("kept {}, edited here and deleted on another machine", note.path)
            : fmt::format("kept {}, deleted here and edited on another machine", note.path));
  }
  std::string summary;
  for (const std::string& part : parts) {
    if (!summary.empty()) summary += "; ";
    summary += part;
  }
  return summary;
}

}  // namespace penlore
