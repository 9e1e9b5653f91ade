// The desktop side's JSON type, declared without the library's body: nlohmann's
// ordered JSON, so that what it writes (command results, event payloads, the
// application context) keeps its keys in declaration order. What a record
// header needs to declare `void to_json(Json&, const Record&)`; sources that
// build or read values include <nlohmann/json.hpp> (the desktop's lib/json.h).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace penlore {

using Json = nlohmann::ordered_json;

}  // namespace penlore
