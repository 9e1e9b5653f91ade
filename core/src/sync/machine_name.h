// Which machine wrote a commit. Every commit Penlore makes ends with a
// trailer line naming this machine, so that a conflict copy of another
// machine's version can carry that machine's name; history written before,
// or by other tools, tells none.
#pragma once

#include <string>
#include <string_view>

namespace penlore {

inline constexpr std::string_view kMachineTrailer = "Penlore-Machine";

// `text` up to its first '.', reduced to letters, digits, '-' and '_' and
// cut to 32 characters; empty when nothing is left.
std::string sanitized_machine_name(std::string_view text);

// This machine's host name, sanitized ("host" when nothing is left).
std::string short_host_name();

// `message` with the trailer naming this machine after a blank line.
std::string with_machine_trailer(std::string_view message);

}  // namespace penlore
