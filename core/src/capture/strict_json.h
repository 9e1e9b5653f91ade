// Strict reading of one JSON record (a line of a history file or transcript,
// or the capture state file).
//
// A record is exactly one JSON object, with only white space after it. Only
// the members the caller names are kept (as DOM values); the others are
// checked for well-formedness and dropped without being built, which keeps
// large unwanted members (tool output in transcripts) cheap. A named member
// that appears twice makes the record unreadable. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace penlore {

using StrictJson = nlohmann::json;

// The named members of one record, in the order the names were given;
// nullopt for a member the record does not have (a JSON null is kept as null).
using JsonMembers = std::vector<std::optional<StrictJson>>;

enum class NestedDuplicates {
  // Inside a kept member a repeated key replaces the earlier value.
  kLastWins,
  // Inside a kept member a repeated key makes the record unreadable.
  kReject,
};

// Reads `text` as one JSON object and returns its members named in `names`,
// or nothing when the text is not exactly one JSON object or names one of
// them twice.
std::optional<JsonMembers> parse_json_members(std::string_view text,
                                              std::initializer_list<std::string_view> names,
                                              NestedDuplicates nested = NestedDuplicates::kLastWins);

// An unsigned 64-bit JSON number: no sign, no fraction, no exponent
// ("-0" is read as 0). Nothing for every other value.
std::optional<uint64_t> json_u64(const StrictJson& value);

// A JSON text, or nothing for every other value.
const std::string* json_string(const StrictJson& value);

}  // namespace penlore
