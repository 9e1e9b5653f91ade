// The repository configuration on any text: a configuration that reads
// renders to a text that reads back as the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/files/config.h"

using namespace penlore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = parse_config(text);
  if (!config) return 0;
  auto again = parse_config(render_config(*config));
  if (!again || !(*again == *config)) std::abort();
  return 0;
}
