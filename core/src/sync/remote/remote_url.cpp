/*
 * Sorts the text of a remote address into usable, badly formed or needing a transport that is not
 * taken, by looking at its characters alone, and words the error for the user. The tests of
 * remote_url_problem depend on their order: the helper form "::" is ruled out first, then "://" is
 * split into scheme and rest, then a ':' before any '/' is read as host and path, and what is left
 * must be an absolute path. check_remote_url puts the length limit in front of that and masks
 * secrets in whatever it quotes.
 */
#include "sync/remote/remote_url.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "secrets/redact.h"
#include "utils/unicode.h"
#include "utils/window_text.h"

namespace penlore {
namespace {

// Compared with the scheme after it was lowercased, so an entry must be written in lower case.
constexpr std::array<std::string_view, 7> kSchemes = {"ssh",  "git+ssh", "ssh+git", "https",
                                                      "http", "git",     "file"};

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Stricter than the control character test on the whole URL: a space is refused here too, since
// this is only applied to host names.
bool has_control_or_blank(std::string_view text) {
  // Read as unsigned so that the bytes of a UTF-8 name, 0x80 and above, do not turn negative and
  // count as control characters.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

// "[user@]host[:port]": a host that is not empty and holds no blank.
bool valid_authority(std::string_view authority) {
  // The last '@' ends the user part, so a user name that holds an '@' itself is dropped whole.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A bracketed IPv6 host holds colons, so it must be handled before the cut at ':' below.
  // "[::1]:22" closes at index 4 and passes; "[]" closes at 1 and is refused as empty.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    return close != std::string_view::npos && close > 1;
  }
  std::string_view host = authority.substr(0, authority.find(':'));
  return !host.empty() && !has_control_or_blank(host);
}

}  // namespace

RemoteUrlProblem remote_url_problem(std::string_view text) {
  const std::string_view url = trim(text);
  if (url.empty()) return RemoteUrlProblem::none;
  // git would read a leading '-' as an option of ssh or of itself.
  if (url.starts_with('-')) return RemoteUrlProblem::form;
  // A plain space passes, because a path may hold one; hosts are tested for it separately.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return RemoteUrlProblem::form;
  }
  // "transport::address" runs the program git-remote-<transport>.
  if (auto helper = url.find("::"); helper != std::string_view::npos) {
    std::string_view transport = url.substr(0, helper);
    bool name_like = true;
    for (char c : transport) name_like = name_like && is_scheme_char(c);
    if (name_like) return RemoteUrlProblem::transport;
  }
  const auto colon = url.find(':');
  const auto slash = url.find('/');
  if (auto sep = url.find("://"); sep != std::string_view::npos && sep == colon) {
    const std::string scheme = ascii_lower(url.substr(0, sep));
    bool known = false;
    for (std::string_view s : kSchemes) known = known || s == scheme;
    if (!known) return RemoteUrlProblem::transport;
    std::string_view rest = url.substr(sep + 3);
    if (scheme == "file") {
      if (rest.starts_with("localhost/")) rest.remove_prefix(9);
      return rest.size() > 1 && rest.starts_with('/') ? RemoteUrlProblem::none
                                                      : RemoteUrlProblem::form;
    }
    const auto path_start = rest.find('/');
    if (path_start == std::string_view::npos || path_start + 1 >= rest.size()) {
      return RemoteUrlProblem::form;
    }
    return valid_authority(rest.substr(0, path_start)) ? RemoteUrlProblem::none
                                                       : RemoteUrlProblem::form;
  }
  // git reads a ':' before any '/' as the scp-like form [user@]host:path.
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view host = url.substr(0, colon);
    if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    // The last condition refuses "host:", which names no path.
    if (host.empty() || has_control_or_blank(host) || colon + 1 >= url.size()) {
      return RemoteUrlProblem::form;
    }
    return RemoteUrlProblem::none;
  }
  // Anything else is a local path to git; only an absolute one means the
  // same folder whatever git's working directory.
  return url.starts_with('/') ? RemoteUrlProblem::none : RemoteUrlProblem::form;
}

Status check_remote_url(std::string_view text) {
  const std::string_view url = trim(text);
  // Tested before the form, so an overlong text is never quoted in a message; exactly the maximum
  // still passes.
  if (url.size() > kMaxRemoteUrlBytes) {
    return make_error(fmt::format(window_text("Remote URL too long: {} bytes (max {} bytes)."),
                                  url.size(), kMaxRemoteUrlBytes));
  }
  switch (remote_url_problem(url)) {
    case RemoteUrlProblem::none:
      return ok_status();
    case RemoteUrlProblem::transport:
      return make_error(fmt::format(
          window_text("Unsupported remote URL \"{}\": Penlore syncs over SSH, HTTPS, git:// and "
                      "file:// addresses and local paths only."),
          redact_secrets(url)));
    case RemoteUrlProblem::form:
      break;
  }
  return make_error(
      fmt::format(window_text("Not a Git remote URL: \"{}\". Use user@host:path, ssh://host/path, "
                              "https://host/path, file:///path or an absolute local path."),
                  redact_secrets(url)));
}

}  // namespace penlore
