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
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.h"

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
std::optional<JsonMembers> parse_json_members(
    std::string_view text, std::initializer_list<std::string_view> names,
    NestedDuplicates nested = NestedDuplicates::kLastWins);

// An unsigned 64-bit JSON number: no sign, no fraction, no exponent
// ("-0" is read as 0). Nothing for every other value.
std::optional<uint64_t> json_u64(const StrictJson& value);

// A JSON text, or nothing for every other value.
const std::string* json_string(const StrictJson& value);

namespace strict_json_detail {

// Builds the whole value (the library's DOM builder) and refuses an object
// that names a key twice, at any depth.
template <typename J>
class UniqueKeysSax {
 public:
  explicit UniqueKeysSax(J& root) : dom_(root, false) {}

  const std::string& error() const { return error_; }

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(typename J::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(typename J::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(typename J::number_float_t value, const typename J::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(typename J::string_t& value) { return dom_.string(value); }
  bool binary(typename J::binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) {
    keys_.emplace_back();
    return dom_.start_object(size);
  }
  bool key(typename J::string_t& name) {
    if (!keys_.back().insert(name).second) {
      error_ = "duplicate key `" + name + "`";
      return false;
    }
    return dom_.key(name);
  }
  bool end_object() {
    keys_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return dom_.start_array(size); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

 private:
  nlohmann::detail::json_sax_dom_parser<J> dom_;
  // The keys seen so far in each open object, innermost last.
  std::vector<std::set<std::string, std::less<>>> keys_;
  std::string error_;
};

}  // namespace strict_json_detail

// Reads `text` as exactly one JSON value of any kind, white space around it
// allowed, into `J` (nlohmann::json or nlohmann::ordered_json). An object
// that names a key twice, at any depth, makes the text unreadable. Fails
// with the reader's text.
template <typename J>
Result<J> parse_unique_keys_json(std::string_view text) {
  J root;
  strict_json_detail::UniqueKeysSax<J> sax(root);
  if (!J::sax_parse(text.data(), text.data() + text.size(), &sax,
                    nlohmann::detail::input_format_t::json, true)) {
    return make_error(sax.error().empty() ? std::string("invalid JSON") : sax.error());
  }
  return root;
}

}  // namespace penlore
