/*
 * Brings a repository into the state that syncing needs, using libgit2 for creating, opening and
 * the "origin" remote, and git itself for branches, fetches and backup references. init_repository
 * handles an existing and a new folder on separate paths that both end in attach_origin, so
 * calling it again is harmless to an existing repository's history. The other functions take the
 * path of a repository that exists already. set_upstream_tracking works only once origin/<branch>
 * is there, so the fetch or push that creates it has to come first.
 */
#include "sync/remote/repo_setup.h"

#include <fmt/chrono.h>

#include <ctime>
#include <system_error>

#include "sync/remote/repo_queries.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

// Points "origin" at `url`, creating the remote when it is missing.
Status attach_origin(git_repository* repo, const std::string& url) {
  git_remote* raw = nullptr;
  // Any failed lookup is taken as a missing remote; if something else was wrong, the error of the
  // creation is what the caller gets.
  if (git_remote_lookup(&raw, repo, "origin") < 0) {
    int rc = git_remote_create(&raw, repo, "origin", url.c_str());
    if (rc < 0) return git2_error(rc);
    GitRemotePtr created(raw);
    return ok_status();
  }
  GitRemotePtr origin(raw);
  const char* current = git_remote_url(origin.get());
  // A remote without a URL gives null, read here as empty. The configuration is written only when
  // the URL differs.
  if ((current ? std::string(current) : std::string()) != url) {
    int rc = git_remote_set_url(repo, "origin", url.c_str());
    if (rc < 0) return git2_error(rc);
  }
  return ok_status();
}

}  // namespace

Result<GitRepositoryPtr> init_repository(const fs::path& dir, const std::string& remote_url) {
  // libgit2 has to be initialised before its other functions are called.
  git2_init();
  std::error_code ec;
  // When the check itself fails, exists returns false and the creation below reports the problem.
  if (fs::exists(dir / ".git", ec)) {
    auto opened = git2_open(dir.string());
    if (!opened.ok()) return opened.err();
    if (!remote_url.empty()) {
      if (auto attached = attach_origin(opened->get(), remote_url); !attached.ok()) {
        return attached.err();
      }
    }
    return std::move(*opened);
  }

  git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
  // Creates the folder and its missing parents, and lets libgit2 apply a configured template
  // folder.
  options.flags = GIT_REPOSITORY_INIT_MKDIR | GIT_REPOSITORY_INIT_MKPATH |
                  GIT_REPOSITORY_INIT_EXTERNAL_TEMPLATE;
  git_repository* raw = nullptr;
  int rc = git_repository_init_ext(&raw, dir.c_str(), &options);
  if (rc < 0) return git2_error(rc);
  GitRepositoryPtr repo(raw);
  // Points HEAD at a branch that has no commit yet, so the first commit creates "main" whatever
  // default branch name the user's git is set to.
  rc = git_repository_set_head(repo.get(), "refs/heads/main");
  if (rc < 0) return git2_error(rc);
  run_git_ignore(dir, {"branch", "-m", "main"});
  if (!remote_url.empty()) {
    if (auto attached = attach_origin(repo.get(), remote_url); !attached.ok()) {
      return attached.err();
    }
  }
  return repo;
}

void set_upstream_tracking(const fs::path& repo, const std::string& branch) {
  if (!check_branch_name(branch).ok()) return;
  auto current = current_branch(repo);
  // The rename comes first so that the command below finds a branch called `branch`. "-m" does not
  // overwrite: when that name is taken, git refuses, and the upstream is set on the existing
  // branch.
  if (current && *current != branch && is_valid_branch_name(*current)) {
    run_git_ignore(repo, {"branch", "-m", *current, branch});
  }
  run_git_ignore(repo, {"branch", "--set-upstream-to", "origin/" + branch, branch});
}

Result<GitOutput> fetch_branch(const fs::path& repo, const std::string& branch) {
  if (auto valid = check_branch_name(branch); !valid.ok()) return valid.err();
  // Both sides are spelled out in full, so the remote-tracking reference is written whatever fetch
  // rule "origin" is configured with.
  return run_git_output(repo, {"fetch", "origin",
                               "refs/heads/" + branch + ":refs/remotes/origin/" + branch});
}

Result<std::string> save_backup_ref(const fs::path& repo, const std::string& commit) {
  // The stamp counts whole seconds, so two backups within one second want the same name; the
  // suffix below tells them apart.
  const std::string stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", fmt::gmtime(std::time(nullptr)));
  std::string last_error;
  // Tries the bare stamp, then "-2" up to "-20". Each refusal by git is retried, not just a taken
  // name, so a commit git cannot resolve fails all 20 times and its last message is returned.
  for (int attempt = 1; attempt <= 20; ++attempt) {
    std::string ref = "refs/penlore/backup/" + stamp;
    if (attempt > 1) ref += fmt::format("-{}", attempt);
    // The empty old value makes git refuse a name that exists already.
    auto saved = run_git_output(repo, {"update-ref", "--end-of-options", ref, commit, ""});
    // git could not be run at all, which another name would not change, so there is no retry.
    if (!saved) return saved.err();
    if (saved->success) return ref;
    last_error = saved->stderr_text;
  }
  return make_error(last_error.empty() ? "backup reference not saved" : last_error);
}

}  // namespace penlore
