// penlore-command: runs one command of the desktop side by name, for tests.
//
//   penlore-command NAME [JSON_ARGUMENTS]
//
// Runs against the current HOME, waits until the background work the command
// started has finished, then prints the JSON result on standard output (exit
// status 0), or the error text (exit status 1). Every event emitted meanwhile
// is printed on standard error as one line "event NAME PAYLOAD". Exit status
// 2 is a usage error. Not part of the application and not installed.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "commands/command_rows.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "lib/json.h"
#include "lib/thread_guard.h"
#include "storage/files/files.h"
#include "sync/working_tree/working_tree_move.h"

namespace {

class StderrEmitter : public penlore::EventEmitter {
 public:
  void emit(const std::string& name, const penlore::Json& payload) override {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "event %s %s\n", name.c_str(), penlore::json_text(payload).c_str());
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s NAME [JSON_ARGUMENTS]\n", argv[0]);
    return 2;
  }
  penlore::CommandRequest request;
  request.name = argv[1];
  if (argc == 3) {
    request.args = penlore::Json::parse(argv[2], nullptr, false);
    if (request.args.is_discarded()) {
      std::fprintf(stderr, "arguments are not valid JSON: %s\n", argv[2]);
      return 2;
    }
  }
  penlore::set_app_handle(std::make_shared<StderrEmitter>());

  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::pair<bool, penlore::Json>> answer;
  penlore::invoke_command(std::move(request), [&](bool ok, penlore::Json value) {
    std::lock_guard lock(mutex);
    answer.emplace(ok, std::move(value));
    answered.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return answer.has_value(); });
  }
  penlore::wait_for_background_work(std::chrono::hours(1));
  // The answer below tells what every sync of this run kept, as the
  // application tells it in its window: the next run need not tell it again.
  std::error_code ec;
  if (const std::filesystem::path dir = penlore::sync_dir(); std::filesystem::exists(dir, ec)) {
    penlore::forget_told_move(dir);
  }

  const auto& [ok, value] = *answer;
  if (ok) {
    std::printf("%s\n", penlore::json_text(value).c_str());
    return 0;
  }
  std::printf("%s\n", value.is_string() ? value.get<std::string>().c_str()
                                        : penlore::json_text(value).c_str());
  return 1;
}
