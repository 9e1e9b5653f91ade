#include "sync/git/git_errors.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "secrets/redact.h"
#include "utils/text_split.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

struct FailureGroup {
  std::initializer_list<std::string_view> markers;  // lower case
  std::string_view message;
  // The cause lies with this computer's git (its settings, its folder, a
  // program it needs), not with the network or the remote's state: no
  // other sync mends it, and no push is tried while it stands.
  bool this_computer = false;
};

constexpr std::string_view kHistoryChangedMessage = window_text(
    "Remote history changed before push. Run sync again to fetch and merge the latest remote "
    "history.");

constexpr std::string_view kNetworkMessage =
    window_text("Network connection failed. Check the network connection or proxy settings.");

// A marker is git's or the library's words, never a word of the sync's own
// answers that quote them (a folder of another user's, a damaged repository:
// repository_state.h): the desktop reads every failure here, and those
// answers stand as they are.
//
// Tested in this order, markers in order within a group; the first marker
// found decides. So output naming both "publickey" and "permission denied"
// is an SSH failure, not a rejected push.
//
// The causes that lie with this computer's git come first: their output
// also holds words of the groups below ("the remote end hung up" after a
// refused hash algorithm, "permission" in a filter's failure).
//
// The next four groups come before the general table because git ends
// nearly every failed SSH or local-path connection with "Could not read from
// remote repository", which alone would read as an SSH key problem: the
// cause is in ssh's or git's own line before it (a refused transport, a
// changed host key, a server that cannot be reached, a path that holds no
// repository).
const std::array<FailureGroup, 16> kGroups = {{
    // git's words, and the library's, which looks the setting up in vain.
    {{"detected dubious ownership in", "is not owned by current user",
      "config value 'safe.directory'"},
     window_text("git refuses the data folder: it belongs to another user (\"detected dubious "
                 "ownership\"). If it is yours to use, add it to git's safe directories as git "
                 "says (`git config --global --add safe.directory` and its path), then sync "
                 "again."),
     true},
    {{"does not support this repository's hash algorithm", "mismatched algorithms",
      "extensions.objectformat"},
     window_text("The remote's repository and this one name their objects with different hash "
                 "algorithms (SHA-256 and SHA-1): git cannot sync the two. Use a remote made with "
                 "this folder's algorithm (git makes SHA-1 ones unless told otherwise), then sync "
                 "again."),
     true},
    // `filter.<driver>.required` with the driver's program missing (a Git
    // LFS uninstalled): git stops at the first file of the filter's.
    // A long-running filter whose program is missing ("git-lfs
    // filter-process: 1: git-lfs: not found") ends its stream, which git
    // reports as a hang-up.
    {{"smudge filter ", "clean filter ", "external filter '", "filter-process: "},
     window_text("git needs a filter of its configuration for a file here (set as required, as "
                 "Git LFS sets its own) and cannot run its program on this computer. Install the "
                 "program (Git LFS: `git lfs install`), or remove the filter from git's "
                 "configuration (Git LFS: `git config --remove-section filter.lfs` where it is "
                 "set), then sync again."),
     true},
    {{"crlf would be replaced by lf", "lf would be replaced by crlf"},
     window_text("git's core.safecrlf forbids the change of line endings that committing a file "
                 "would make. Give the file the line endings git keeps (or set `git config "
                 "core.safecrlf warn`), then sync again."),
     true},
    {{"matches more than one"},
     window_text("The remote holds more than one reference of the branch's name (a branch and a "
                 "tag, say), and git cannot tell which to take. Remove or rename the other one on "
                 "the remote, then sync again."),
     true},
    // An object or a reference git or the library cannot read (a packed
    // object, or one the look before the sync does not reach:
    // repository_damage.h): no sync mends it, and a push would be refused
    // as behind for ever.
    {{"is corrupt", "object corrupt or missing", "unable to unpack", "inflate: data stream error",
      "corrupted loose reference", "failed to parse loose object", "cannot be peeled",
      "invalid sha1 pointer"},
     window_text("git finds an object or a reference damaged, as a power cut or a failing disk can "
                 "leave it (git's words that follow name which). Every note stays as it is in the "
                 "folder. `git fsck --full`, run in the data folder (in the remote's repository "
                 "where git's words begin with \"remote:\"), names every damaged object and "
                 "reference; repair them until it reports none, then sync again."),
     true},
    {{"fatal: transport '", "git: 'remote-", "unable to find remote helper"},
     window_text("Git refuses or does not know the transport of this remote URL. Use an SSH "
                 "(user@host:path or ssh://), HTTPS or file:// address, or a local path.")},
    {{"host key verification failed", "remote host identification has changed"},
     window_text("SSH host key verification failed: the server's key is not the one this "
                 "computer knows for it. If the server's key really changed, remove its old entry "
                 "from ~/.ssh/known_hosts and sync again.")},
    // A server that stops answering mid-transfer: ssh's keep-alive gives up
    // ("Timeout, server … not responding") and git reports the broken stream.
    {{"connection refused", "no route to host", "could not resolve hostname", "operation timed out",
      "ssh: connect to host", "timed out during banner exchange", "kex_exchange_identification",
      "not responding", "unexpected disconnect", "early eof",
      "the remote end hung up unexpectedly"},
     kNetworkMessage},
    {{"does not appear to be a git repository"},
     window_text("The remote is not a Git repository. Check the repository path in the remote "
                 "URL; a folder used as a remote must hold a bare repository (git init --bare).")},
    {{"publickey", "could not read from remote repository", "git@gitee.com: permission denied",
      "git@github.com: permission denied", "git@gitlab.com: permission denied"},
     window_text("SSH authentication failed. Check that the selected public key is added to the "
                 "Git host and that the private key does not require a passphrase; for background "
                 "sync, generate a dedicated Penlore SSH key.")},
    {{"authentication failed", "auth failed", "unauthorized", "401", "invalid username or password",
      "bad credentials"},
     window_text("Authentication failed. Check that the access token is valid and has read/write "
                 "access to this repository.")},
    {{"permission denied", "access denied", "403", "forbidden", "protected branch",
      "pre-receive hook", "not allowed"},
     window_text("Push was rejected by the remote. Check repository write permission and branch "
                 "protection rules.")},
    {{"certificate", "ssl", "tls"},
     window_text("TLS certificate verification failed. Check the network, proxy, or certificate "
                 "configuration.")},
    {{"could not resolve host", "failed to connect", "connection timed out", "connection reset",
      "network is unreachable", "timeout", "git command timed out"},
     kNetworkMessage},
    {{"non-fast-forward", "fetch first", "not fast-forward"}, kHistoryChangedMessage},
}};

const FailureGroup* find_group(const std::string& lower) {
  for (const auto& group : kGroups) {
    for (std::string_view marker : group.markers) {
      if (lower.find(marker) != std::string::npos) return &group;
    }
  }
  return nullptr;
}

}  // namespace

// git's words when its transport ended: alone, without a word of ssh's
// before them (a refused key, an unknown host, a server that closed), they
// mean that the connection died under the transfer, as it does when a shared
// SSH connection gives up on a server that no longer answers.
bool transport_ended_without_a_word(std::string_view output) {
  constexpr std::string_view kEnded = "fatal: Could not read from remote repository.";
  if (output.find(kEnded) == std::string_view::npos) return false;
  for (std::string_view line : split_lines(output)) {
    line = trim(line);
    if (line.empty() || line == kEnded || line == "Please make sure you have the correct access rights" ||
        line == "and the repository exists.") {
      continue;
    }
    return false;
  }
  return true;
}

bool names_network_failure(std::string_view output) {
  const FailureGroup* group = find_group(ascii_lower(redact_secrets(output)));
  return (group && group->message == kNetworkMessage) || transport_ended_without_a_word(output);
}

bool names_history_change(std::string_view message) {
  return message.find(kHistoryChangedMessage) != std::string_view::npos;
}

std::string network_failure_message(std::string_view output) {
  std::string text(trim(redact_secrets(output)));
  if (text.find(kNetworkMessage) != std::string::npos) return text;
  return std::string(kNetworkMessage) + (text.empty() ? "" : " Details: " + text);
}

std::optional<std::string> cause_on_this_computer(std::string_view output) {
  const std::string text(trim(redact_secrets(output)));
  const FailureGroup* group = find_group(ascii_lower(text));
  if (!group || !group->this_computer) return std::nullopt;
  return classify_git_error(text);
}

std::string classify_git_error(std::string_view output) {
  std::string masked = redact_secrets(output);
  std::string text(trim(masked));
  if (text.empty()) return window_text("Git operation failed");
  const FailureGroup* group = find_group(ascii_lower(text));
  if (!group || text.find(group->message) != std::string::npos) return text;
  std::string result(group->message);
  result += " Details: ";
  result += text;
  return result;
}

}  // namespace penlore
