#include "sync/progress.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "utils/redact.h"

namespace penlore {

namespace {

std::atomic<SyncLineSink> sync_line_sink{nullptr};

}  // namespace

void set_sync_line_sink(SyncLineSink sink) { sync_line_sink.store(sink); }

void print_sync_line(std::string_view text) {
  std::string line = redact_secrets(std::string("[penlore] ") + std::string(text));
  if (SyncLineSink sink = sync_line_sink.load()) sink(line);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace penlore
