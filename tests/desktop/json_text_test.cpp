/*
 * Compares json_text byte for byte with the JSON library's own compact output over scalars,
 * escapes, nested values and broken UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/json.h"

namespace penlore {
namespace {

TEST(JsonText, WritesWhatTheLibrarysCompactDumpWrites) {
  std::string controls;
  // Covers the 32 control characters, including the zero byte, which appending by character keeps
  // inside the string.
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const Json values[] = {
      Json(nullptr),
      Json(true),
      Json(-12),
      Json(18446744073709551615ull),
      Json(0.1),
      Json(""),
      Json("plain / text"),
      Json("quote \" backslash \\ tab \t line\r\n del \x7f"),
      Json(controls),
      Json("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"),
      Json("broken \xFF and cut \xE4\xB8"),
      Json::array(),
      Json::object(),
      Json::parse(R"({"b": [1, {"a": null, "z": "x\ny"}], "a": {}, "k\"ey": [[], "v"]})"),
      Json{{"bad \xC0 key", "value \xED\xA0\x80"}},
  };
  for (const auto& value : values) {
    // The replace handler writes U+FFFD for invalid bytes, where the default one would throw.
    EXPECT_EQ(json_text(value), value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace penlore
