// A set of document ids handed to a statement as a bound pointer, and the
// SQL function `penlore_in_id_set(set, id)` that tests membership: 1 when
// `id` is in the set, 0 when it is not (or the argument is not a set bound
// with `bind_id_set`), NULL when `id` is NULL.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "storage/index/sqlite.h"
#include "utils/result.h"

namespace penlore {

// Ids are hexadecimal SHA-256 digests: their first sixteen digits hash as
// well as all 64. Transparent, so that a set is searched by a string_view.
struct IdHash {
  using is_transparent = void;
  size_t operator()(std::string_view id) const {
    return std::hash<std::string_view>{}(id.substr(0, 16));
  }
};

using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

Status register_id_set_function(SqliteDb& db);
// Binds `set` to parameter `index`; it must outlive the statement's run.
Status bind_id_set(SqliteStatement& stmt, int index, const IdSet& set);

}  // namespace penlore
