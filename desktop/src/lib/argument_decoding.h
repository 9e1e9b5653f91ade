// Reading command arguments out of the page's JSON value.
//
// Each argument type has a `ValueReader<T>` whose `read` takes the JSON value
// found under the argument's key and gives the value or the reason text of
// the mismatch. Reasons follow one wording throughout: "invalid type: {what
// was sent}, expected {what was wanted}" and "invalid value: ..." for a
// number out of range. The dispatcher wraps a reason into its refusal text.
//
// A new argument type (a record) gets its own specialisation next to the
// record, in the module that takes it (lib/record_reader.h helps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utils/json_fwd.h"

#include "utils/result.h"

namespace penlore {

// How a JSON value is named inside a reason: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json_value(const Json& value);

// "invalid type: {describe(value)}, expected {expected}".
Error invalid_type(const Json& value, const std::string& expected);

template <typename T>
struct ValueReader;

template <>
struct ValueReader<std::string> {
  static Result<std::string> read(const Json& value);
};

template <>
struct ValueReader<bool> {
  static Result<bool> read(const Json& value);
};

// Unsigned 64-bit integer: a JSON integer, zero or positive.
template <>
struct ValueReader<std::uint64_t> {
  static Result<std::uint64_t> read(const Json& value);
};

// Unsigned 32-bit integer (day counts).
template <>
struct ValueReader<std::uint32_t> {
  static Result<std::uint32_t> read(const Json& value);
};

// List of texts: an array whose elements are all strings.
template <>
struct ValueReader<std::vector<std::string>> {
  static Result<std::vector<std::string>> read(const Json& value);
};

}  // namespace penlore
