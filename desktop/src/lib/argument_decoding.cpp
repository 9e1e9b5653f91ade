/*
 * Turns JSON arguments into C++ values, or into a reason text that names what was sent. Each
 * reader checks the JSON type before it extracts, since nlohmann's get throws on a mismatch. Both
 * unsigned readers share one template that separates a wrong type from a number out of range.
 */
#include "lib/argument_decoding.h"

#include <fmt/format.h>

#include "lib/json.h"

namespace penlore {

std::string describe_json_value(const Json& value) {
  using Type = Json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Type::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_float:
      // dump keeps the JSON spelling, so 5.0 is named as `5.0` and cannot be mistaken for an
      // integer.
      return fmt::format("floating point `{}`", value.dump());
    case Type::string:
      // The replace handler puts a substitute character for invalid UTF-8; the default handler
      // would throw while the reason is being built.
      return fmt::format("string {}", value.dump(-1, ' ', false,
                                                 Json::error_handler_t::replace));
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    case Type::discarded:
      break;
  }
  return "unknown value";
}

Error invalid_type(const Json& value, const std::string& expected) {
  return make_error(fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected));
}

Result<std::string> ValueReader<std::string>::read(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> ValueReader<bool>::read(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

namespace {

template <typename T>
Result<T> read_unsigned(const Json& value, const char* expected) {
  // This test must come first: is_number_integer is also true for unsigned values, and reading one
  // above the signed 64-bit maximum as signed would turn it negative.
  if (value.is_number_unsigned()) {
    std::uint64_t n = value.get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) {
      return make_error(fmt::format("invalid value: integer `{}`, expected {}", n, expected));
    }
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    // The parser stores only negative integers as signed; a value built in
    // code may hold a non-negative one that way too.
    std::int64_t n = value.get<std::int64_t>();
    // The sign is checked before the cast, which would turn -1 into the largest 64-bit value.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) {
      return static_cast<T>(n);
    }
    return make_error(fmt::format("invalid value: integer `{}`, expected {}", n, expected));
  }
  return invalid_type(value, expected);
}

}  // namespace

Result<std::uint64_t> ValueReader<std::uint64_t>::read(const Json& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::uint32_t> ValueReader<std::uint32_t>::read(const Json& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Result<std::vector<std::string>> ValueReader<std::vector<std::string>>::read(
    const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    // The first element that is not a string fails the whole list, and the reason names that
    // element: ["a", 5] gives "invalid type: integer `5`, expected a string". An empty array gives
    // an empty list.
    if (!element.is_string()) return invalid_type(element, "a string");
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace penlore
