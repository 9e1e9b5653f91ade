// Front matter readers and writers on any text: no crash and no undefined
// behaviour. (Touching is not idempotent by design: it rewrites the opening
// line and the block with bare line feeds.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/files/document_time.h"
#include "storage/files/front_matter.h"

using namespace penlore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TimePoint now{std::chrono::seconds(1780843560)};
  (void)parse_strict_front_matter(text);
  (void)front_matter_block(text);
  (void)front_matter_time_value(text);
  (void)front_matter_created_value(text);
  (void)front_matter_value(text, "title");
  (void)strip_front_matter(text);
  (void)fill_today_timestamp(text, now);
  (void)document_time(text, now);
  const std::string touched = touch_updated(text, now);
  // A text with a front matter keeps one, with the new time in it.
  if (parse_strict_front_matter(text) && !front_matter_time_value(touched)) std::abort();
  return 0;
}
