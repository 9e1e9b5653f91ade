#include "sync/git/git_runner.h"

#include <fmt/format.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "secrets/redact.h"
#include "storage/files/config.h"
#include "sync/git/git2_handles.h"
#include "sync/git/git_dir_flush.h"
#include "sync/git/git_progress.h"
#include "sync/git/ssh_sharing.h"
#include "sync/progress.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr uint64_t kDefaultTimeoutSecs = 60;
// Far beyond any real limit, and small enough to count in milliseconds.
constexpr uint64_t kLargestTimeoutSecs = 100ull * 365 * 24 * 3600;

std::string join_args(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& arg : args) {
    if (!joined.empty()) joined += ' ';
    joined += arg;
  }
  return joined;
}

// The sync running on this thread, and whether a network step of it has
// stopped working.
struct ThreadSync {
  bool active = false;
  bool network_timed_out = false;
  // The folder of the sync's shared SSH connection (ssh_sharing.h), made at
  // its first network step.
  std::optional<std::filesystem::path> ssh_folder;
  bool ssh_folder_tried = false;
  // Tells this sync from every other one of the process.
  uint64_t serial = 0;
};
thread_local ThreadSync t_sync;
std::atomic<uint64_t> g_sync_serials{0};

// Where the git command of `args` stands, after any "-c <name>=<value>"
// settings given before it; args.size() when there is none.
size_t subcommand_at(const std::vector<std::string>& args) {
  size_t at = 0;
  while (at + 1 < args.size() && args[at] == "-c") at += 2;
  return std::min(at, args.size());
}

// The git command of `args`; empty when there is none.
std::string_view git_subcommand(const std::vector<std::string>& args) {
  const size_t at = subcommand_at(args);
  return at < args.size() ? std::string_view(args[at]) : std::string_view();
}

// The stage whose progress a run of `args` reports, for the transfers that
// can take minutes.
std::optional<SyncStage> reported_stage(const std::vector<std::string>& args) {
  const std::string_view command = git_subcommand(args);
  if (command == "fetch" || command == "clone") return SyncStage::receiving;
  if (command == "push") return SyncStage::sending;
  return std::nullopt;
}

bool is_network_command(const std::vector<std::string>& args) {
  const std::string_view command = git_subcommand(args);
  return command == "pull" || command == "fetch" || command == "push" || command == "ls-remote" ||
         command == "clone";
}

// Commands that may write into the repository's own folder: objects,
// references, the index. They run with git's flush of every file it writes
// (`core.fsync=all`, by `fsync` itself whatever the user's method), added
// after the settings the user's environment gives git for one run, which
// stay as they are: git reads them last, as it reads `-c`.
constexpr std::string_view kFlushSettings = "'core.fsync'='all' 'core.fsyncmethod'='fsync'";

bool writes_git_folder(const std::vector<std::string>& args) {
  static constexpr std::string_view kWriting[] = {
      "fetch",      "pull",       "push",        "clone",     "merge",      "merge-tree",
      "rebase",     "reset",      "update-ref",  "branch",    "commit",     "commit-tree",
      "cherry-pick", "revert",    "checkout",    "read-tree", "write-tree", "update-index",
      "hash-object", "mktree",    "tag",         "stash",     "gc",         "repack"};
  const std::string_view command = git_subcommand(args);
  return std::find(std::begin(kWriting), std::end(kWriting), command) != std::end(kWriting);
}

// Commands that may create a commit, and so need an identity.
bool creates_commits(const std::vector<std::string>& args) {
  const std::string_view command = git_subcommand(args);
  return command == "pull" || command == "merge" || command == "rebase" || command == "commit" ||
         command == "cherry-pick" || command == "revert";
}

// Read in the process: a git child per question cost every commit-making
// git run two more processes.
bool has_git_setting(const std::filesystem::path& repo, const char* key) {
  const std::optional<std::string> value = git2_config_string(repo.string(), key);
  return value && !trim(*value).empty();
}

// The author and committer variables for what git lacks. The
// environment's EMAIL counts as an address, as git reads it too.
std::vector<std::pair<std::string, std::string>> missing_identity(
    const std::filesystem::path& repo) {
  std::vector<std::pair<std::string, std::string>> env;
  if (!has_git_setting(repo, "user.name")) {
    env.insert(env.end(),
               {{"GIT_AUTHOR_NAME", kCommitAuthorName}, {"GIT_COMMITTER_NAME", kCommitAuthorName}});
  }
  const char* email = std::getenv("EMAIL");
  if ((!email || !*email) && !has_git_setting(repo, "user.email")) {
    env.insert(env.end(), {{"GIT_AUTHOR_EMAIL", kCommitAuthorEmail},
                           {"GIT_COMMITTER_EMAIL", kCommitAuthorEmail}});
  }
  return env;
}

}  // namespace

std::optional<uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

uint64_t git_timeout_secs() {
  const char* raw = std::getenv("PENLORE_GIT_TIMEOUT_SECS");
  if (!raw) return kDefaultTimeoutSecs;
  std::optional<uint64_t> secs = parse_u64(raw);
  return secs && *secs != 0 ? *secs : kDefaultTimeoutSecs;
}

std::string ssh_options() {
  // The largest interval ssh takes.
  const uint64_t keep_alive =
      std::min<uint64_t>(git_timeout_secs(), std::numeric_limits<int>::max());
  return fmt::format(
      "-o BatchMode=yes -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10 "
      "-o ServerAliveInterval={} -o ServerAliveCountMax=2",
      keep_alive);
}

std::string git_ssh_command(const std::optional<std::string>& key_path) {
  if (!key_path) return fmt::format("ssh {}", ssh_options());
  return fmt::format("ssh -i {} -o IdentitiesOnly=yes {}", shell_quote(*key_path), ssh_options());
}

ProcessSpec git_command(const std::filesystem::path& repo, const std::vector<std::string>& args) {
  std::optional<std::string> key = read_git_config_value(repo, "ssh_key_path");
  if (key && key->empty()) key.reset();
  ProcessSpec spec;
  spec.program = "git";
  spec.args = args;
  spec.cwd = repo;
  // GIT_TERMINAL_PROMPT=0 does not stop git from asking for a user name or
  // password through an askpass program (GIT_ASKPASS, core.askPass, or the
  // SSH_ASKPASS that desktop sessions often set), which opens a dialog and
  // waits for the user. An empty GIT_ASKPASS switches all of them off.
  spec.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}, {"GIT_ASKPASS", ""}};
  const bool network = is_network_command(args);
  if (network && user_ssh_command_set(repo)) {
    // The user's own command runs as they wrote it; ssh itself must still
    // not open a dialog and wait for an answer.
    spec.env.push_back({"SSH_ASKPASS_REQUIRE", "never"});
  } else {
    std::string ssh = git_ssh_command(key);
    if (network && t_sync.active && !t_sync.ssh_folder_tried) {
      t_sync.ssh_folder_tried = true;
      t_sync.ssh_folder = make_ssh_control_folder();
    }
    if (network && t_sync.ssh_folder) ssh += " " + ssh_sharing_options(*t_sync.ssh_folder);
    spec.env.push_back({"GIT_SSH_COMMAND", std::move(ssh)});
  }
  if (writes_git_folder(args)) {
    const char* users = std::getenv("GIT_CONFIG_PARAMETERS");
    spec.env.push_back({"GIT_CONFIG_PARAMETERS", users && *users
                                                     ? std::string(users) + " " +
                                                           std::string(kFlushSettings)
                                                     : std::string(kFlushSettings)});
  }
  if (creates_commits(args)) {
    auto identity = missing_identity(repo);
    spec.env.insert(spec.env.end(), identity.begin(), identity.end());
  }
  return spec;
}

SyncRunScope::SyncRunScope() {
  if (t_sync.active) return;
  owner_ = true;
  t_sync = {};
  t_sync.active = true;
  t_sync.serial = ++g_sync_serials;
}

uint64_t current_sync_serial() { return t_sync.serial; }

SyncRunScope::~SyncRunScope() {
  if (!owner_) return;
  if (t_sync.ssh_folder) end_ssh_sharing(*t_sync.ssh_folder);
  t_sync = {};
}

Result<RawGitOutput> run_git(const std::filesystem::path& repo,
                             const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env) {
  const uint64_t secs = git_timeout_secs();
  const std::chrono::milliseconds limit = std::chrono::seconds(std::min(secs, kLargestTimeoutSecs));
  // The arguments may carry a URL with credentials.
  auto timed_out = [&] {
    return make_error(redact_secrets(fmt::format(
        "git command timed out after {}s without progress: git {}", secs, join_args(args))));
  };
  const bool network = is_network_command(args);
  // Local steps (clearing a stopped merge) still run after a network step
  // timed out.
  if (network && t_sync.active && t_sync.network_timed_out) return timed_out();
  WorkWatch watch;
  // Asked at each step: a master that a failed step ended is replaced by
  // the next step's, and an old id may name another process by then.
  if (network && t_sync.active && t_sync.ssh_folder) {
    if (std::optional<pid_t> master = ssh_master_pid(*t_sync.ssh_folder)) {
      watch.outside_workers.push_back(*master);
    }
  }
  ProcessSpec spec = git_command(repo, args);
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  const std::optional<SyncStage> stage = sync_progress_wanted() ? reported_stage(args) : std::nullopt;
  std::optional<GitProgressReader> progress;
  if (stage) {
    spec.args.insert(spec.args.begin() + static_cast<std::ptrdiff_t>(subcommand_at(args) + 1),
                     "--progress");
    progress.emplace(*stage);
    watch.on_stderr = [&](std::string_view bytes) { progress->feed(bytes); };
  }
  // git flushes no folder: those that gained or lost a name during the run
  // are flushed once it has ended, whatever its outcome.
  std::optional<GitFolderLook> before;
  if (writes_git_folder(args)) before = look_at_git_folders(repo);
  auto run = run_process_while_working(spec, limit, &std::chrono::steady_clock::now, watch);
  if (before) (void)flush_changed_git_folders(repo, *before);
  if (!run) return run.err();
  if (run->timed_out) {
    if (network && t_sync.active) t_sync.network_timed_out = true;
    return timed_out();
  }
  std::string stderr_bytes = stage ? without_git_progress(run->stderr_bytes) : std::move(run->stderr_bytes);
  return RawGitOutput{std::move(run->stdout_bytes), std::move(stderr_bytes),
                      static_cast<uint32_t>(run->exit_code), run->signal};
}

void run_git_ignore(const std::filesystem::path& repo, const std::vector<std::string>& args) {
  (void)run_git(repo, args);
}

Result<std::string> run_git_checked(const std::filesystem::path& repo,
                                    const std::vector<std::string>& args) {
  auto output = run_git_output(repo, args);
  if (!output) return output.err();
  if (output->success) return std::move(output->stdout_text);
  if (auto killed = ended_by_signal(git_subcommand(args), *output, output->stderr_text)) {
    return make_error(std::move(*killed));
  }
  if (output->stderr_text.empty()) return make_error("git command failed");
  return make_error(std::move(output->stderr_text));
}

Result<GitOutput> run_git_output(const std::filesystem::path& repo,
                                 const std::vector<std::string>& args) {
  auto raw = run_git(repo, args);
  if (!raw) return raw.err();
  return GitOutput{decode_git_text(raw->stdout_bytes), raw->exit_code == 0,
                   decode_git_text(raw->stderr_bytes), raw->exit_code, raw->signal};
}

std::optional<std::string> ended_by_signal(std::string_view command, const GitOutput& output,
                                           std::string_view printed) {
  if (output.signal == 0) return std::nullopt;
  const char* abbreviation = ::sigabbrev_np(output.signal);
  std::string text = fmt::format(
      "git {} was ended by signal {} before it finished", command,
      abbreviation ? fmt::format("SIG{}", abbreviation) : std::to_string(output.signal));
  if (!printed.empty()) text += fmt::format("\n{}", printed);
  return text;
}

std::string decode_git_text(std::string_view bytes) {
  std::string text = lossy_utf8(bytes);
  return std::string(trim(text));
}

std::optional<std::string> read_git_config_value(const std::filesystem::path& repo,
                                                 std::string_view key) {
  auto text = read_small_text_file(config_path(repo));
  if (!text) return std::nullopt;
  auto parsed = parse_toml_table(*text);
  if (!parsed) return std::nullopt;
  const toml::table* git = (*parsed)["git"].as_table();
  if (!git) return std::nullopt;
  const toml::value<std::string>* value = (*git)[key].as_string();
  if (!value) return std::nullopt;
  return value->get();
}

Status check_repo_config(const std::filesystem::path& repo) {
  const std::filesystem::path path = config_path(repo);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return ok_status();
  auto text = read_small_text_file(path);
  if (text) {
    auto parsed = parse_toml_table(*text);
    if (parsed) return ok_status();
    return make_error(
        fmt::format("Cannot read the configuration file {}: {}", path.string(), parsed.error()));
  }
  return make_error(
      fmt::format("Cannot read the configuration file {}: {}", path.string(), text.error()));
}

bool has_remote(const std::filesystem::path& repo) {
  auto remote = read_git_config_value(repo, "remote");
  return remote && !remote->empty();
}

bool is_valid_branch_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name == "HEAD") return false;
  if (name.find('\0') != std::string_view::npos) return false;
  git2_init();
  int valid = 0;
  std::string ref = "refs/heads/" + std::string(name);
  return git_reference_name_is_valid(&valid, ref.c_str()) == 0 && valid != 0;
}

Result<std::string> checked_branch_name(std::string name) {
  if (!is_valid_branch_name(name)) {
    return make_error(fmt::format("'{}' is not a valid branch name", name));
  }
  return name;
}

Result<std::string> configured_branch(const std::filesystem::path& repo) {
  return checked_branch_name(read_git_config_value(repo, "branch").value_or("main"));
}

}  // namespace penlore
