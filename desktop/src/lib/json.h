// The one JSON type of the command channel: arguments, results and event
// payloads are all `Json` (nlohmann's ordered JSON, so results keep their keys
// in declaration order). A header that only declares a record's writer
// includes utils/json_fwd.h instead of this one.
// Two rules for optional texts
// exist side by side: most records write an absent value as `null`
// (`put_or_null`), a few leave the key out (`put_if_present`).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "utils/json_fwd.h"

namespace penlore {

template <typename T>
void put_or_null(Json& object, const char* key, const std::optional<T>& value) {
  if (value) {
    object[key] = *value;
  } else {
    object[key] = nullptr;
  }
}

template <typename T>
void put_if_present(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

template <typename T>
void put_field(Json& object, const char* key, const T& value) {
  object[key] = value;
}

template <typename T>
void put_field(Json& object, const char* key, const std::optional<T>& value) {
  put_or_null(object, key, value);
}

// Defines `void to_json(Json&, const Type&)` writing the listed fields in the
// order given, each under its own name; an empty optional writes null.
#define PENLORE_JSON_FIELD(field) ::penlore::put_field(nlohmann_json_j, #field, nlohmann_json_t.field);
#define PENLORE_JSON_RECORD(Type, ...)                                        \
  void to_json(::penlore::Json& nlohmann_json_j, const Type& nlohmann_json_t) { \
    nlohmann_json_j = ::penlore::Json::object();                              \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(PENLORE_JSON_FIELD, __VA_ARGS__))  \
  }

// Compact JSON text of a value. Text that is not valid UTF-8 (a body can
// return bytes read from a user's file) is written with U+FFFD in place of
// the broken sequences instead of failing the whole answer.
// The same text as nlohmann's compact `dump` (json_text.cpp).
std::string json_text(const Json& value);

}  // namespace penlore
