#include "sync/progress.h"

#include <cstdio>
#include <string>

#include "utils/redact.h"

namespace penlore {

void print_sync_line(std::string_view text) {
  std::string line = redact_secrets(std::string("[penlore] ") + std::string(text));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace penlore
