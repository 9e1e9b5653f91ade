// Secret masking on any bytes: the result is UTF-8, and masking it again
// changes nothing; and reading only the lines where a rule may find
// something finds what reading the whole text finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "secrets/redact.h"
#include "utils/unicode.h"

using namespace penlore;

// The rules are compiled on first use, which under the sanitizers takes
// seconds of processor time: done here, before the first input, it is not
// counted against that input's time limit on a busy machine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)redact_secrets("password = hunter2");
  (void)secret_family("password = hunter2");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = redact_secrets(text);
  if (!is_valid_utf8(masked)) std::abort();
  if (redact_secrets(masked) != masked) std::abort();
  if (secret_family(text) != secret_family_whole_text(text)) std::abort();
  return 0;
}
