/*
 * Fills a record's members from one JSON value through its `RecordField` list: an object is
 * matched by key, an array by position, and other kinds end in `invalid_type`. The `read` closures
 * write straight into the caller's record during the walk, so an error can leave it partly filled;
 * `read_record` then returns only the error.
 */
#include "lib/record_reader.h"

#include <fmt/format.h>

namespace penlore::record_detail {

// Reads the fields of a record called `name` ("InitRequest") from `value`.
Status read_fields(const Json& value, const std::string& name, const std::vector<RecordField>& fields) {
  const std::string expectation = "struct " + name;
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    // Json keeps insertion order, so of several bad values the first in the input is reported,
    // ahead of a missing field.
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (it.key() != fields[i].key) continue;
        if (auto st = fields[i].read(it.value()); !st) return st;
        seen[i] = true;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].presence == Presence::required) {
        return make_error(fmt::format("missing field `{}`", fields[i].key));
      }
    }
    return ok_status();
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < value.size()) {
        if (auto st = fields[i].read(value[i]); !st) return st;
        continue;
      }
      Presence p = fields[i].presence;
      if (p == Presence::defaulted || p == Presence::optional_tail) continue;
      return make_error(fmt::format("invalid length {}, expected {} with {} elements", i,
                                    expectation, fields.size()));
    }
    if (value.size() > fields.size()) {
      return make_error(
          fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    }
    return ok_status();
  }
  return invalid_type(value, expectation);
}

}  // namespace penlore::record_detail
