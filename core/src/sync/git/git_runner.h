// The one road to the `git` program.
//
// Every network operation and history query runs `git` as a child process
// (utils/process.h): no shell, standard input from /dev/null, terminal
// prompts and credential dialogs switched off, SSH in batch mode. A run may
// take as long as it keeps working; it is ended, with its whole process
// group, once it has gone PENLORE_GIT_TIMEOUT_SECS (60 s by default, read
// afresh at each run) without working: no output, and its processes nearly
// idle (`run_process_while_working`). A push of tens of thousands of notes
// or a status of a large repository runs to its end, while what a git run
// can wait on for ever still ends it in that time: a prompt or a lock that
// nobody answers, a server that sends nothing, a server that answers only
// ssh's keep-alives. A server that works for the whole limit without a word
// (git asks it for no progress reports on a pipe) looks the same and is
// ended too. A network step's work includes that of the sync's shared SSH
// connection (ssh_sharing.h), which runs apart from git. Within a sync, a
// network step that stopped working ends the sync's network steps
// (`SyncRunScope`). The operations take the repository directory (the data
// directory) as their first argument; they keep no state and may run on any
// number of threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/process.h"
#include "utils/result.h"

namespace penlore {

// What one finished git run produced, as bytes.
struct RawGitOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  uint32_t exit_code = 0;
  // The signal that ended git, or 0 when it exited by itself.
  int signal = 0;
};

// The decoded view of a run: UTF-8 with invalid sequences replaced by
// U+FFFD, trimmed of white space at both ends.
struct GitOutput {
  std::string stdout_text;
  bool success = false;
  std::string stderr_text;
  uint32_t exit_code = 0;
  // The signal that ended git, or 0 when it exited by itself.
  int signal = 0;
};

// The identity of every commit Penlore makes; also given to the git
// commands that create commits (pull, merge, rebase, commit) on a machine
// where git has none configured.
inline constexpr const char* kCommitAuthorName = "Penlore";
inline constexpr const char* kCommitAuthorEmail = "sync@penlore.app";

// The SSH options of every git run (read afresh, as the time limit is): no
// prompt, a new host's key taken, ten seconds to connect, and a keep-alive
// that ends only a connection whose server has been silent for longer than
// the idle limit of the git runs. ssh asks once the server has said nothing
// for the limit and gives up after two more limits without an answer. On a
// slow link a keep-alive waits behind the upload queued before it, and ssh
// cannot tell its late answer from a lost one: a 0.3 MB push over a 32 kbit/s
// uplink outlasted a keep-alive that gave up after 15 s. The git runner,
// which sees an upload leave (child_work.h), ends a silent server's run at
// the limit.
std::string ssh_options();

// An unsigned 64-bit decimal: ASCII digits with one optional leading '+',
// nothing else, no overflow.
std::optional<uint64_t> parse_u64(std::string_view text);

// The time a git run may go without working, in seconds, from
// PENLORE_GIT_TIMEOUT_SECS: ASCII digits with one optional leading '+', no
// overflow, not zero; anything else gives 60.
uint64_t git_timeout_secs();

// The text given to every git child in GIT_SSH_COMMAND. git runs it through
// /bin/sh, so the key path is quoted with POSIX single quotes.
std::string git_ssh_command(const std::optional<std::string>& key_path);

// The process every git run starts: `git` with `args` in `repo`, with the
// prompt switches (terminal, credential manager and askpass programs), the
// SSH command of the repository's configured key (with the sync's shared
// connection for a network step inside a `SyncRunScope`; for a network
// step, none when the user has an SSH command of their own, which git then
// runs), and for a command that creates commits the Penlore identity where
// git has none.
ProcessSpec git_command(const std::filesystem::path& repo, const std::vector<std::string>& args);

// One time-out and one SSH connection for a whole sync on this thread: while
// a scope lives, once a network step (pull, fetch, push, ls-remote, clone)
// has stopped working for the time limit no further network step starts; it
// fails at once with the time-out error, so that a remote that went silent
// costs the sync one wait, not one per step. A step that works is never cut
// short, however long the sync has run: each ends when it is done or when it
// has gone the limit without working, and a sync has a few such steps. The
// network steps share one SSH connection, ended with the scope
// (ssh_sharing.h). Scopes nest: an inner one keeps the outer one's state and
// connection.
class SyncRunScope {
 public:
  SyncRunScope();
  ~SyncRunScope();
  SyncRunScope(const SyncRunScope&) = delete;
  SyncRunScope& operator=(const SyncRunScope&) = delete;

 private:
  bool owner_ = false;
};

// The sync scope of this thread (a number no other scope of the process
// had), or 0 outside any scope.
uint64_t current_sync_serial();

// Runs git until it exits or has gone the time limit without working. A
// non-zero exit is not an error; errors are a child that cannot be started
// or read, and the time limit ("git command timed out after {}s without
// progress: git {}", secrets masked, which reads as a network failure to
// `classify_git_error`). `env` is added to git's environment.
Result<RawGitOutput> run_git(const std::filesystem::path& repo,
                             const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env = {});

// Best effort: the outcome, and any error, is discarded.
void run_git_ignore(const std::filesystem::path& repo, const std::vector<std::string>& args);

// The trimmed stdout of a successful run; a failed run gives its trimmed
// stderr, or "git command failed" when that is empty, as the error; a run
// that a signal ended says so (`ended_by_signal`).
Result<std::string> run_git_checked(const std::filesystem::path& repo,
                                    const std::vector<std::string>& args);

// The decoded output of a run whatever its exit code.
Result<GitOutput> run_git_output(const std::filesystem::path& repo,
                                 const std::vector<std::string>& args);

// For a run that a signal ended (killed by a user, the system's memory
// guard, a shutdown), what git itself could not say: "git push was ended by
// signal SIGKILL before it finished", followed on a line of its own by what
// it had printed (`printed`), if anything. Nothing when git exited by itself.
std::optional<std::string> ended_by_signal(std::string_view command, const GitOutput& output,
                                           std::string_view printed);

// Decodes raw output bytes the way GitOutput does.
std::string decode_git_text(std::string_view bytes);

// The string value of `key` in the `git` table of .metadata/config.toml in
// `repo`. Unreadable or malformed files, a missing key and a value that is
// not a string all give nothing.
std::optional<std::string> read_git_config_value(const std::filesystem::path& repo,
                                                 std::string_view key);

// Success when .metadata/config.toml is missing or readable as TOML; else
// the error "Cannot read the configuration file <path>: <reader's error>".
// A broken file must not pass for "no remote" and stop every push unseen.
Status check_repo_config(const std::filesystem::path& repo);

// A remote is configured: `remote` is present and not empty (not trimmed).
bool has_remote(const std::filesystem::path& repo);

// The branch that is pulled and pushed: the configured `branch`, or "main"
// when there is none. A name that git would not accept as a branch (or that
// begins with '-', and so would read as an option) is an error.
Result<std::string> configured_branch(const std::filesystem::path& repo);

// `name` itself, or the error "'{name}' is not a valid branch name".
Result<std::string> checked_branch_name(std::string name);

// True when `name` is a valid branch name (the rules of
// `git check-ref-format --branch`).
bool is_valid_branch_name(std::string_view name);

}  // namespace penlore
