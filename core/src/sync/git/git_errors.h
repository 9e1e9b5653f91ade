// The user message for a failed git command.
//
// Pure functions of their input; safe to call from any number of threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penlore {

// Masks the output with `redact_secrets`, trims it, and puts the fixed
// message of the first known failure it names in front of it, followed by
// " Details: ". Output that names no known failure comes back masked and
// trimmed; empty output gives "Git operation failed". A text that already
// holds its message comes back unchanged, so classifying twice is harmless.
std::string classify_git_error(std::string_view output);

// True when the output (git's, or a runner error) says that the remote could
// not be reached or stopped answering: what `classify_git_error` reports as a
// network failure.
bool names_network_failure(std::string_view output);

// True when a classified push error says that the remote's history moved
// on since it was fetched (a push git refused as not a fast-forward).
bool names_history_change(std::string_view message);

// The classified message (as `classify_git_error` gives it) when the output
// names a cause that lies with this computer's git: another user's folder,
// a remote of another hash algorithm, a required filter whose program is
// missing, core.safecrlf, a branch name the remote holds twice, a damaged
// object or reference. No other sync mends such a cause: it is the answer,
// and no push is tried. Nothing for any other output.
std::optional<std::string> cause_on_this_computer(std::string_view output);

// The network failure's message, with the masked output as its details.
std::string network_failure_message(std::string_view output);

// The desktop side's name for the same operation.
inline std::string humanize_git_error(std::string_view output) {
  return classify_git_error(output);
}

}  // namespace penlore
