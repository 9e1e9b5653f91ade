#include "platform/linux/logging.h"

#include <glib.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <filesystem>

namespace penlore::gtk {

void init_logging(const std::string& app_identifier) {
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_sink_mt>()};
  std::filesystem::path dir = std::filesystem::path(g_get_user_data_dir()) / app_identifier / "logs";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  try {
    sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir / "penlore.log").string()));
  } catch (const spdlog::spdlog_ex& e) {
    std::fprintf(stderr, "[penlore] Log file unavailable: %s\n", e.what());
  }
  auto logger = std::make_shared<spdlog::logger>("penlore", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::warn);
  spdlog::set_default_logger(logger);
}

}  // namespace penlore::gtk
