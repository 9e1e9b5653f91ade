// One SSH connection for the git processes of one sync.
//
// A sync runs several git network commands (pull, perhaps a second pull, a
// fetch, push), and each would open an SSH connection of its own: a new TCP
// connection, key exchange and authentication every time. Within a sync
// scope (`SyncRunScope`, git_runner.h) the SSH command that git is given
// asks OpenSSH to share one: the first ssh becomes the master
// (ControlMaster=auto) with its socket in a folder made for this sync alone,
// and the later ones open sessions over its connection. The user's own ssh
// configuration is never written; the options are on the command line of
// the sync's own git processes only.
//
// The master is ended when the sync ends (`ssh -O exit`), and the folder
// removed: a sync is the unit of work, a later one (after the next note
// save, seconds or hours later) opens its own, and no authenticated
// connection outlives the work it was opened for. Should the process die
// first, ControlPersist ends an idle master after kSshMasterIdleSecs.
//
// A user who set an SSH command of their own (GIT_SSH_COMMAND in the
// environment, core.sshCommand in git's configuration) keeps it: git runs
// theirs unchanged, and nothing is shared.
//
// Thread safety: the functions keep no state; a folder belongs to the
// thread (the sync) that made it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace penlore {

inline constexpr int kSshMasterIdleSecs = 60;

// `text` in POSIX single quotes: nothing inside is special to /bin/sh, and a
// quote itself is written as '\''. (git runs the SSH command through it.)
std::string shell_quote(std::string_view text);

// A new private folder (mode 0700) for the master's socket: under
// $XDG_RUNTIME_DIR when that is set and usable, else under /tmp. Nothing
// when none can be made, or its path leaves too little room for a socket
// name (a socket path holds at most 107 bytes).
std::optional<std::filesystem::path> make_ssh_control_folder();

// The options that share one connection through a socket in `folder`, for
// the SSH command line that /bin/sh reads.
std::string ssh_sharing_options(const std::filesystem::path& folder);

// The process of the master whose socket is in `folder`, as the master
// itself tells it (`ssh -O check`); nothing before a master started, or
// after it ended. The master runs detached from the git run whose transfer
// it carries, so that run names it as an outside worker (process.h): an
// upload over a slow link leaves through the master alone.
std::optional<pid_t> ssh_master_pid(const std::filesystem::path& folder);

// Ends the master of every socket in `folder`, then removes the folder.
void end_ssh_sharing(const std::filesystem::path& folder);

// The user has an SSH command of their own for git in `repo`: GIT_SSH_COMMAND
// in the children's environment, or core.sshCommand in git's configuration
// (the repository's, the user's or the system's).
bool user_ssh_command_set(const std::filesystem::path& repo);

}  // namespace penlore
