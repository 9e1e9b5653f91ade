// The command channel's JSON type, declared without the library's body: what
// a record header needs to declare `void to_json(Json&, const Record&)`.
// Sources that build or read values include lib/json.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace penlore {

using Json = nlohmann::ordered_json;

}  // namespace penlore
