// A path of the working tree is bytes, and nothing makes them UTF-8: a note
// copied from an old disk can be named "caf\xe9.md" in Latin-1. JSON holds
// UTF-8 text only (nlohmann's writer throws on anything else, which once
// stopped every later sync of a machine), and what a user reads must be
// text. So a path that leaves the file system takes one of two forms, both
// made here and nowhere else:
//
// - `shown_text`, for words (an answer, a notice, a log line, a note's front
//   matter), given the path or a whole text that quotes paths: valid UTF-8
//   stays as it is; each byte of an ill-formed sequence is written `\xE9`,
//   as a shell's $'…' quoting reads it, so that the name can be told from
//   its neighbours and typed. Made to be read, never read back: a name may
//   hold the four characters `\xE9` itself.
// - `path_json`, for a record on disk that must find the file again: a JSON
//   string when the bytes are valid UTF-8 (every record written before reads
//   the same), else {"bytes": "<Base64 of the bytes>"}. `path_of_json` gives
//   back the exact bytes of either form.
//
// Pure functions; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "utils/json_fwd.h"
#include "utils/result.h"

namespace penlore {

// The path, or a text quoting paths, as readable text (see above); the
// same text again when it is valid UTF-8.
std::string shown_text(std::string_view bytes);

// The path as a record's JSON value, and back (see above). A value of
// neither form is an error that names what it holds.
Json path_json(std::string_view bytes);
Result<std::string> path_of_json(const Json& value);
// The same, for a record's reader that reads its fields with the library's
// throwing accessors: a value of neither form throws std::runtime_error.
std::string path_in_record(const Json& value);

// The compact text of a record for a file on disk; an error where the JSON
// writer refuses a value (a string that is not UTF-8 got past `path_json`),
// so that the record is reported unwritten instead of ending the thread.
Result<std::string> record_json_text(const Json& record);

}  // namespace penlore
