/*
 * Changes the mode through the stream's descriptor; a null stream is ignored.
 */
#include "logs/masked_log_sink.h"

#include <sys/stat.h>

#include <cstdio>

namespace penlore {

void restrict_log_file(std::FILE* file) {
  if (file) (void)::fchmod(::fileno(file), 0600);
}

}  // namespace penlore
