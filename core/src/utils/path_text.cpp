/*
 * Turns path bytes, which need not be UTF-8, into readable text or JSON. path_json writes valid
 * UTF-8 as a string and other bytes as an object holding Base64; path_of_json reads both forms
 * back, and path_in_record turns its error into an exception.
 */
#include "utils/path_text.h"

#include <fmt/format.h>

#include <stdexcept>

#include "utils/base64.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

}  // namespace

std::string shown_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for_each_char(bytes, [&](char32_t c, std::string_view sequence) {
    // U+FFFD stands for an ill-formed sequence, unless the name holds it.
    if (c != 0xFFFD || sequence == kReplacementBytes) {
      out += sequence;
      return;
    }
    // A lone byte FF comes out as the four characters \xFF.
    for (unsigned char byte : sequence) out += fmt::format("\\x{:02X}", byte);
  });
  return out;
}

Json path_json(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return Json(std::string(bytes));
  return Json{{"bytes", encode_base64(bytes)}};
}

Result<std::string> path_of_json(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.contains("bytes") &&
      value.at("bytes").is_string()) {
    auto bytes = decode_base64_canonical(value.at("bytes").get<std::string>());
    if (!bytes) return make_error("a path's bytes are not Base64: " + bytes.error());
    return bytes;
  }
  // By default dump throws on a string that is not UTF-8; replacing bad bytes lets the error
  // message be built.
  return make_error("not a path: " + value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string path_in_record(const Json& value) {
  auto path = path_of_json(value);
  if (!path) throw std::runtime_error(path.error());
  return std::move(path).value();
}

Result<std::string> record_json_text(const Json& record) {
  try {
    // Throws when a string in the record is not UTF-8, which the caller gets as an error.
    return record.dump();
  } catch (const Json::exception& e) {
    return make_error(e.what());
  }
}

}  // namespace penlore
