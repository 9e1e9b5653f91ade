/*
 * Picks chosen members out of one JSON object by listening to the library's parse events instead
 * of building the whole document. parse_json_members runs the parser with a MemberSax, whose
 * handlers return false to stop it, and such a stop gives the caller nothing. Values arrive
 * through put and open, which both ask slot where to store them and store nothing when it returns
 * null. json_u64 and json_string then read a value by its exact type.
 */
#include "capture/strict_json.h"

#include <utility>

namespace penlore {
namespace {

// SAX handler that keeps the named members of a top-level object.
//
// `level_` counts the open containers: 1 inside the top-level object. A key
// at level 1 selects the member whose value follows; while a kept member is
// being built, `stack_` holds its open containers (innermost last).
class MemberSax {
 public:
  MemberSax(std::initializer_list<std::string_view> names, NestedDuplicates nested)
      : names_(names), nested_(nested), members_(names.size()), seen_(names.size(), false) {}

  JsonMembers take() { return std::move(members_); }

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(StrictJson::number_integer_t value) { return put(value); }
  bool number_unsigned(StrictJson::number_unsigned_t value) { return put(value); }
  bool number_float(StrictJson::number_float_t value, const StrictJson::string_t&) { return put(value); }
  bool string(StrictJson::string_t& value) { return put(std::move(value)); }
  bool binary(StrictJson::binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (level_ == 0) {
      level_ = 1;
      return true;
    }
    return open(StrictJson::value_t::object);
  }

  bool key(StrictJson::string_t& name) {
    if (level_ == 1) {
      // Cleared at each top-level key, so the value of an unlisted name finds no slot and is
      // skipped.
      current_ = -1;
      for (size_t i = 0; i < names_.size(); ++i) {
        if (names_.begin()[i] == name) {
          if (seen_[i]) return false;
          seen_[i] = true;
          current_ = static_cast<int>(i);
          break;
        }
      }
      return true;
    }
    if (!stack_.empty()) {
      StrictJson& object = *stack_.back();
      if (nested_ == NestedDuplicates::kReject && object.contains(name)) return false;
      // The slot serves the very next value event. For a repeated key it is the earlier value's
      // slot, and that value is replaced whole: {"p":1} followed by {"q":2} leaves {"q":2}.
      pending_slot_ = &object[name];
    }
    return true;
  }

  bool end_object() { return close(); }

  bool start_array(std::size_t) {
    if (level_ == 0) return false;  // the record must be an object
    return open(StrictJson::value_t::array);
  }

  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Where the next value of the kept member goes, or nullptr when skipping.
  StrictJson* slot() {
    if (current_ < 0) return nullptr;
    if (stack_.empty()) {
      if (level_ != 1) return nullptr;
      return &members_[static_cast<size_t>(current_)].emplace();
    }
    StrictJson& parent = *stack_.back();
    if (parent.is_array()) {
      // Appending may move the array's elements, but the stack holds only open containers and the
      // innermost one gets the new element, so no pointer on it refers to a moved sibling.
      parent.push_back(nullptr);
      return &parent.back();
    }
    return pending_slot_;
  }

  template <typename V>
  bool put(V&& value) {
    if (level_ == 0) return false;  // a scalar record is not an object
    if (StrictJson* target = slot()) {
      *target = std::forward<V>(value);
      if (stack_.empty()) current_ = -1;  // a scalar member is complete
    }
    return true;
  }

  bool open(StrictJson::value_t type) {
    if (StrictJson* target = slot()) {
      *target = StrictJson(type);
      stack_.push_back(target);
    }
    // Counts skipped containers too, so that keys inside them are not taken for top-level ones.
    // With only "a" wanted, the inner key of {"b":{"a":3}} comes at level 2 and is ignored.
    ++level_;
    return true;
  }

  bool close() {
    --level_;
    if (!stack_.empty()) {
      stack_.pop_back();
      if (stack_.empty()) current_ = -1;
    }
    return true;
  }

  std::initializer_list<std::string_view> names_;
  NestedDuplicates nested_;
  JsonMembers members_;
  std::vector<bool> seen_;
  int level_ = 0;
  int current_ = -1;
  std::vector<StrictJson*> stack_;
  StrictJson* pending_slot_ = nullptr;
};

}  // namespace

std::optional<JsonMembers> parse_json_members(std::string_view text,
                                              std::initializer_list<std::string_view> names,
                                              NestedDuplicates nested) {
  MemberSax sax(names, nested);
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (!StrictJson::sax_parse(begin, end, &sax, nlohmann::detail::input_format_t::json, true)) {
    return std::nullopt;
  }
  return sax.take();
}

std::optional<uint64_t> json_u64(const StrictJson& value) {
  // Tested first because the library's is_number_integer is also true for unsigned numbers. A
  // number above 18446744073709551615 is parsed as floating point and so gives nothing.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    auto signed_value = value.get<int64_t>();
    if (signed_value >= 0) return static_cast<uint64_t>(signed_value);
  }
  return std::nullopt;
}

// The pointer refers into `value` and lasts only while that string is neither changed nor
// destroyed.
const std::string* json_string(const StrictJson& value) {
  return value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
}

}  // namespace penlore
