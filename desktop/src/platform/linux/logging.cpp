/*
 * Builds two loggers over one shared rotating file sink: the default one, which also writes to
 * standard output, and one for the sync engine's lines. The default logger is installed last,
 * whether or not the file opened.
 */
#include "platform/linux/logging.h"

#include <glib.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>

#include "logs/masked_log_sink.h"
#include "sync/progress.h"

namespace penlore::gtk {

namespace {

// The file only: the sync engine writes its lines to standard error itself.
std::shared_ptr<spdlog::logger>& sync_file_logger() {
  static std::shared_ptr<spdlog::logger> logger;
  return logger;
}

void log_sync_line(std::string_view line) {
  // The logger is null until the file has opened. The line goes in as an argument, so braces in it
  // are not read as a format.
  if (const auto& logger = sync_file_logger()) logger->info("{}", line);
}

}  // namespace

void init_logging(const std::string& app_identifier) {
  // Every sink masks secrets in what it writes.
  std::vector<spdlog::sink_ptr> sinks{
      std::make_shared<MaskedLogSink>(std::make_shared<spdlog::sinks::stdout_sink_mt>())};
  std::filesystem::path dir = std::filesystem::path(g_get_user_data_dir()) / app_identifier / "logs";
  std::error_code ec;
  // With an error code this does not throw; a missing folder shows up when the sink opens its
  // file.
  std::filesystem::create_directories(dir, ec);
  try {
    spdlog::file_event_handlers owner_only;
    // Runs at each open, so the files made by rotation are restricted too.
    owner_only.after_open = [](const spdlog::filename_t&, std::FILE* file) { restrict_log_file(file); };
    auto file = std::make_shared<MaskedLogSink>(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (dir / "penlore.log").string(), kLogFileBytes, kLogFilesKept, false, owner_only));
    sinks.push_back(file);
    auto sync = std::make_shared<spdlog::logger>("penlore-sync", file);
    sync->set_level(spdlog::level::info);
    sync->flush_on(spdlog::level::info);
    sync_file_logger() = std::move(sync);
    set_sync_line_sink(log_sync_line);
  } catch (const spdlog::spdlog_ex& e) {
    // Written directly, since the default logger is not set up yet.
    std::fprintf(stderr, "[penlore] Log file unavailable: %s\n", e.what());
  }
  auto logger = std::make_shared<spdlog::logger>("penlore", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::warn);
  spdlog::set_default_logger(logger);
}

}  // namespace penlore::gtk
