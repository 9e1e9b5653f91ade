// Reading a record that a command takes whole under one argument key.
//
// A record is read from a JSON object by its own field names (case matters,
// unknown keys are skipped) or from a JSON array by position. Fields with a
// default take it when absent; optional fields are none; a missing required
// field fails. Reasons: "missing field `{}`", "invalid length {}, expected
// {}", "invalid type: {}, expected {}".
//
// A record's reader lives beside the record, in the module that takes it:
//
//   Result<Target> ValueReader<Target>::read(const Json& value) {
//     Target r;
//     return read_record(value, "Target", {field("page", Presence::required, r.page),
//                                          field("focus", Presence::optional, r.focus)},
//                        std::move(r));
//   }
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/argument_decoding.h"
#include "lib/json.h"

namespace penlore {

enum class Presence {
  required,
  // Takes the record's default when absent, in both forms.
  defaulted,
  // None when the object leaves it out; the array form must carry it.
  optional,
  // None when absent, also when an array stops before it.
  optional_tail,
};

struct RecordField {
  const char* key;
  Presence presence;
  std::function<Status(const Json&)> read;
};

namespace record_detail {

template <typename T>
Status store(const Json& value, T& target) {
  auto read = ValueReader<T>::read(value);
  if (!read) return read.err();
  target = std::move(read).value();
  return ok_status();
}

template <typename T>
Status store(const Json& value, std::optional<T>& target) {
  if (value.is_null()) {
    target.reset();
    return ok_status();
  }
  auto read = ValueReader<T>::read(value);
  if (!read) return read.err();
  target = std::move(read).value();
  return ok_status();
}

// Reads the fields of a record called `name` ("InitRequest") from `value`.
Status read_fields(const Json& value, const std::string& name, const std::vector<RecordField>& fields);

}  // namespace record_detail

// A field stored into `target`, which must outlive the read.
template <typename T>
RecordField field(const char* key, Presence presence, T& target) {
  return RecordField{key, presence,
                     [&target](const Json& v) { return record_detail::store(v, target); }};
}

// Fills `record` through `fields` (which point into it) and returns it, or
// the reason of the first mismatch.
template <typename R>
Result<R> read_record(const Json& value, const std::string& name,
                      const std::vector<RecordField>& fields, R&& record) {
  if (Status st = record_detail::read_fields(value, name, fields); !st) return st.err();
  return std::forward<R>(record);
}

}  // namespace penlore
