// A log sink that masks secrets (secrets/redact.h) in every message before the
// sink it wraps writes it, so that no line of the application's own log can
// hold a token, a password or a key, whatever code wrote it.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "secrets/redact.h"

namespace penlore {

class MaskedLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit MaskedLogSink(spdlog::sink_ptr inner) : inner_(std::move(inner)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string masked = redact_secrets(std::string_view(msg.payload.data(), msg.payload.size()));
    spdlog::details::log_msg copy = msg;
    copy.payload = masked;
    inner_->log(copy);
  }
  void flush_() override { inner_->flush(); }
  // The wrapped sink formats what it writes.
  void set_pattern_(const std::string& pattern) override { inner_->set_pattern(pattern); }
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
    inner_->set_formatter(std::move(formatter));
  }

 private:
  spdlog::sink_ptr inner_;
};

// Owner-only permissions for a log file the logging library has opened: a
// log may still tell more of the user's work than others should read.
void restrict_log_file(std::FILE* file);

}  // namespace penlore
