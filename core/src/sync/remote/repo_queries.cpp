/*
 * Answers questions about the repository through git processes, with libgit2 for those that only
 * need a reference, and steps down to a weaker source when one fails. ahead_behind builds one list
 * of candidate references, goes through it twice with ever simpler counts, and ends in
 * unpushed_count_locked, which wraps unpushed_count in the network lock. The size queries chain
 * the same way: repository_size falls back to tracked_files_size, and that to a walk of the
 * directory. No state is kept between calls, so each answer is measured anew.
 */
#include "sync/remote/repo_queries.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "storage/files/files.h"
#include "storage/files/front_matter.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_runner.h"
#include "sync/git/network_lock.h"
#include "utils/process.h"
#include "utils/saturating.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// The file listings are not bound by the git time limit: a large working
// tree may take long. This only keeps a hung git from blocking for ever.
constexpr std::chrono::hours kListingLimit{1};

// The configured branch when it is a usable name; an unusable one is left
// out of every reference rather than handed to git.
std::optional<std::string> usable_configured_branch(const fs::path& repo) {
  auto branch = configured_branch(repo);
  if (!branch.ok()) return std::nullopt;
  return *branch;
}

// The current branch when it differs from `configured` and is a usable name.
std::optional<std::string> other_current_branch(const fs::path& repo,
                                                const std::optional<std::string>& configured) {
  auto current = current_branch(repo);
  // When no branch is configured, `configured` is empty and never equals a current branch that was
  // found, so that branch is still offered.
  if (!current || current == configured || !is_valid_branch_name(*current)) return std::nullopt;
  return current;
}

// The NUL-separated entries that `git <args>` lists, or nothing when git
// cannot be run or fails.
std::optional<std::vector<std::string>> git_file_list(const fs::path& repo,
                                                      const std::vector<std::string>& args) {
  // A listing cut off by the limit or by a failure may be partial, so it is thrown away whole. An
  // empty list is a real answer and differs from nothing, which sends the callers to the directory
  // walk.
  auto run = run_process(git_command(repo, args), kListingLimit);
  if (!run.ok() || run->timed_out || run->exit_code != 0) return std::nullopt;
  return split_nul(run->stdout_bytes);
}

// Calls `visit` with the size of every regular file below `repo` (the .git
// folder included, symbolic links not followed, unreadable entries skipped).
void walk_regular_files(const fs::path& repo, const std::function<void(uint64_t)>& visit) {
  (void)walk_files(repo, [&](const fs::path& file) {
    // The error code form does not throw when a file vanishes between the walk and this call; the
    // file is then left out and the walk goes on.
    std::error_code ec;
    uint64_t size = fs::file_size(file, ec);
    if (!ec) visit(size);
    return ok_status();
  });
}

}  // namespace

Status check_branch_name(const std::string& branch) {
  if (auto checked = checked_branch_name(branch); !checked.ok()) return checked.err();
  return ok_status();
}

AheadBehind ahead_behind(const fs::path& repo) {
  if (!has_remote(repo)) return {};
  std::optional<std::string> configured = usable_configured_branch(repo);
  // The order is the preference, as the first reference that can be measured wins. With "notes"
  // configured and "work" checked out the list is @{u}, origin/notes, origin/work, origin/main,
  // origin/master.
  std::vector<std::string> references{"@{u}"};
  if (configured) references.push_back("origin/" + *configured);
  if (auto current = other_current_branch(repo, configured)) {
    references.push_back("origin/" + *current);
  }
  for (const char* fallback : {"origin/main", "origin/master"}) {
    // Skips a name listed already, which would only run the same failing git command again.
    if (std::find(references.begin(), references.end(), fallback) == references.end()) {
      references.push_back(fallback);
    }
  }

  for (const auto& reference : references) {
    // Three dots select the commits reachable from just one of the two sides, and git prints the
    // count of the left side, HEAD, first: "2 5" means 2 ahead and 5 behind.
    auto counts = run_git_checked(repo, {"rev-list", "--left-right", "--count", "HEAD..." + reference});
    if (!counts.ok()) continue;
    auto words = split_whitespace(*counts);
    if (words.size() < 2) continue;
    auto ahead = parse_u64(words[0]);
    auto behind = parse_u64(words[1]);
    // A count of 0 and 0 is a valid answer and ends the search as well.
    if (ahead && behind) return {*ahead, *behind};
  }
  // Second pass, ahead only: two dots count the commits of HEAD that the reference lacks, and
  // behind is reported as 0.
  for (const auto& reference : references) {
    if (auto ahead = rev_list_count(repo, reference + "..HEAD")) return {*ahead, 0};
  }
  // The last resort, because it has to contact the remote and wait for the network lock.
  if (auto ahead = unpushed_count_locked(repo)) return {*ahead, 0};
  return {};
}

std::optional<uint64_t> rev_list_count(const fs::path& repo, const std::string& range) {
  auto count = run_git_checked(repo, {"rev-list", "--count", range});
  if (!count.ok()) return std::nullopt;
  return parse_u64(*count);
}

std::optional<uint64_t> unpushed_count(const fs::path& repo) {
  std::optional<std::string> configured = usable_configured_branch(repo);
  // On an unborn branch HEAD names no commit, so the query ends here with nothing rather than 0.
  auto head = run_git_checked(repo, {"rev-parse", "HEAD"});
  if (!head.ok()) return std::nullopt;

  auto remote_id = [&](const std::string& ref) -> std::optional<std::string> {
    auto listed = run_git_checked(repo, {"ls-remote", "origin", ref});
    if (!listed.ok()) return std::nullopt;
    // Each line of ls-remote is an object id followed by the reference name, so the first word is
    // the id. No match prints nothing and still succeeds, hence the test for empty.
    auto words = split_whitespace(*listed);
    if (words.empty()) return std::nullopt;
    return std::string(words.front());
  };
  std::optional<std::string> remote;
  if (configured) remote = remote_id("refs/heads/" + *configured);
  // Without a configured branch, or when the remote does not list it, the remote's own HEAD is the
  // measure.
  if (!remote) remote = remote_id("HEAD");

  // With no remote commit to compare with, every commit reachable from HEAD counts as unpushed. A
  // failed ls-remote ends up here too.
  if (!remote) return rev_list_count(repo, "HEAD");
  if (*remote == *head) return 0;
  // git can only count from a commit it has locally. When the remote's commit was never fetched,
  // the command fails and the result is nothing.
  return rev_list_count(repo, *remote + "..HEAD");
}

std::optional<uint64_t> unpushed_count_locked(const fs::path& repo) {
  return with_network_lock(repo, [&] { return unpushed_count(repo); });
}

std::optional<std::string> current_branch(const fs::path& repo) {
  auto opened = git2_open(repo.string());
  if (!opened.ok()) return std::nullopt;
  git_reference* raw = nullptr;
  // Fails with a negative code on an unborn branch as well as on a missing HEAD.
  if (git_repository_head(&raw, opened->get()) < 0) return std::nullopt;
  GitReferencePtr head(raw);
  const char* name = git_reference_shorthand(head.get());
  if (!name || !*name || !is_valid_utf8(name)) return std::nullopt;
  return std::string(name);
}

bool has_remote_tracking_branch(const fs::path& repo, const std::string& branch) {
  if (branch.empty()) return false;
  auto opened = git2_open(repo.string());
  if (!opened.ok()) return false;
  git_oid id;
  // The id is not used; the lookup succeeding is the whole answer.
  return git_reference_name_to_id(&id, opened->get(), ("refs/remotes/origin/" + branch).c_str()) ==
         0;
}

std::string remote_default_branch(const fs::path& repo) {
  constexpr std::string_view kPrefix = "ref: refs/heads/";
  auto listed = run_git_checked(repo, {"ls-remote", "--symref", "origin", "HEAD"});
  if (listed.ok()) {
    for (std::string_view line : split_lines(*listed)) {
      // The line looked for is "ref: refs/heads/main<tab>HEAD"; the lines with object ids lack the
      // prefix and are skipped.
      if (!line.starts_with(kPrefix) || line.find("HEAD") == std::string_view::npos) continue;
      while (line.starts_with(kPrefix)) line.remove_prefix(kPrefix.size());
      // Cuts at the tab, leaving "main" in that example.
      return std::string(line.substr(0, line.find('\t')));
    }
  }
  return current_branch(repo).value_or("main");
}

Result<bool> remote_branch_exists(const fs::path& repo, const std::string& branch) {
  // ls-remote would read a name beginning with '-' as an option.
  if (auto valid = check_branch_name(branch); !valid.ok()) return valid.err();
  auto output = run_git_output(repo, {"ls-remote", "--heads", "origin", branch});
  if (!output.ok()) return output.err();
  // git exits with success whether or not a head matched, so the output decides: no line means the
  // branch is not there.
  if (output->success) return !output->stdout_text.empty();
  if (output->stderr_text.empty()) return make_error("remote branch check failed");
  return make_error(output->stderr_text);
}

uint64_t count_tracked_files(const fs::path& repo) {
  // An empty index gives 0 here and does not lead to the walk.
  if (auto entries = git_file_list(repo, {"ls-files", "-z"})) return entries->size();
  uint64_t count = 0;
  walk_regular_files(repo, [&](uint64_t) { ++count; });
  return count;
}

// The null pointer becomes an empty function, which tests as false below, so each size is read
// from the file system.
uint64_t tracked_files_size(const fs::path& repo) { return tracked_files_size(repo, nullptr); }

uint64_t tracked_files_size(const fs::path& repo, const KnownSize& known_size) {
  uint64_t total = 0;
  // The sum stops at the largest value instead of wrapping round to a small one.
  auto add = [&](uint64_t size) { total = saturating_add(total, size); };
  auto entries =
      git_file_list(repo, {"ls-files", "--cached", "--others", "--exclude-standard", "-z"});
  if (!entries) {
    walk_regular_files(repo, add);
    return total;
  }
  for (const auto& entry : *entries) {
    if (known_size) {
      // Nothing returned means the caller does not know this file, and it is measured below like
      // the others.
      if (auto size = known_size(entry)) {
        add(*size);
        continue;
      }
    }
    // The listed bytes are the file's own name on this platform; decoding
    // them would lose names that are not UTF-8. A link counts with the size
    // of the regular file it leads to.
    struct stat st;
    // A tracked file deleted from the working tree is still listed; stat fails for it and it adds
    // nothing.
    if (::stat((repo / entry).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      add(static_cast<uint64_t>(st.st_size));
    }
  }
  return total;
}

uint64_t repository_size(const fs::path& repo) {
  auto counted = run_git_checked(repo, {"count-objects", "-v"});
  if (!counted.ok()) return tracked_files_size(repo);
  uint64_t kib = 0;
  // Adds loose objects ("size") and packs ("size-pack"), both given in KiB. The space after the
  // colon belongs to each prefix, and "size-pack: " does not match "size: ". With 300 and 1200 the
  // sum is 1500 KiB, or 1536000 bytes.
  for (std::string_view line : split_lines(*counted)) {
    std::string_view value;
    if (line.starts_with("size: ")) {
      value = line.substr(6);
    } else if (line.starts_with("size-pack: ")) {
      value = line.substr(11);
    } else {
      continue;
    }
    auto number = parse_u64(trim(value));
    // Compares with the room left before adding, since the sum itself would wrap. An unreadable
    // number drops the partial sum as well.
    if (!number || *number > std::numeric_limits<uint64_t>::max() - kib) {
      return tracked_files_size(repo);
    }
    kib += *number;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Tested before multiplying, so a size that does not fit in bytes becomes the maximum.
  return kib > kMax / 1024 ? kMax : kib * 1024;
}

}  // namespace penlore
