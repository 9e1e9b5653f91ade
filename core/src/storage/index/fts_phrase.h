// Text searched for as it stands in an FTS5 query.
#pragma once

#include <string>
#include <string_view>

namespace penlore {

// Appends `text` to the FTS5 query `query` as one quoted phrase ('"' inside
// doubled), after a blank when `query` is not empty: phrases side by side
// must all match.
void append_fts_phrase(std::string& query, std::string_view text);

}  // namespace penlore
