/*
 * Turns git's raw output into a message a user can act on. Secrets are masked before anything
 * else, so both the matching and the returned details work on masked text. A lowercase copy is
 * searched for known markers, and the first group that matches supplies the advice put before the
 * output.
 */
#include "sync/git_errors.h"

#include <array>
#include <initializer_list>

#include "utils/redact.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

// The search runs on lowercased output, so a marker with a capital letter would never match.
struct FailureGroup {
  std::initializer_list<std::string_view> markers;  // lower case
  std::string_view message;
};

// Tested in this order, markers in order within a group; the first marker
// found decides. So output naming both "publickey" and "permission denied"
// is an SSH failure, not a rejected push.
const std::array<FailureGroup, 6> kGroups = {{
    {{"publickey", "could not read from remote repository", "git@gitee.com: permission denied",
      "git@github.com: permission denied", "git@gitlab.com: permission denied"},
     "SSH authentication failed. Check that the selected public key is added to the Git host "
     "and that the private key does not require a passphrase; for background sync, generate a "
     "dedicated Penlore SSH key."},
    {{"authentication failed", "auth failed", "unauthorized", "401", "invalid username or password",
      "bad credentials"},
     "Authentication failed. Check that the access token is valid and has read/write access to "
     "this repository."},
    {{"permission denied", "access denied", "403", "forbidden", "protected branch",
      "pre-receive hook", "not allowed"},
     "Push was rejected by the remote. Check repository write permission and branch protection "
     "rules."},
    {{"certificate", "ssl", "tls"},
     "TLS certificate verification failed. Check the network, proxy, or certificate "
     "configuration."},
    {{"could not resolve host", "failed to connect", "connection timed out", "connection reset",
      "network is unreachable", "timeout", "git command timed out"},
     "Network connection failed. Check the network connection or proxy settings."},
    {{"non-fast-forward", "fetch first", "not fast-forward"},
     "Remote history changed before push. Run sync again to fetch and merge the latest remote "
     "history."},
}};

// Group order outranks position in the text: for "timeout, then error 403" the rejected-push group
// wins, as it is tested before the network group. The pointer refers to the static table; null
// means no marker was found.
const FailureGroup* find_group(const std::string& lower) {
  for (const auto& group : kGroups) {
    for (std::string_view marker : group.markers) {
      if (lower.find(marker) != std::string::npos) return &group;
    }
  }
  return nullptr;
}

}  // namespace

std::string classify_git_error(std::string_view output) {
  std::string masked = redact_secrets(output);
  std::string text(trim(masked));
  if (text.empty()) return "Git operation failed";
  const FailureGroup* group = find_group(ascii_lower(text));
  // Output that already holds the group's message is returned as it is, so classifying a result a
  // second time does not stack the advice. Output without a known marker also passes through,
  // masked and trimmed.
  if (!group || text.find(group->message) != std::string::npos) return text;
  std::string result(group->message);
  result += " Details: ";
  result += text;
  return result;
}

}  // namespace penlore
