// Test support: running one command of the application's table through the
// dispatcher and waiting for its answer, as a page would.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands/command_rows.h"
#include "lib/dispatcher.h"
#include "lib/json.h"

namespace penlore::testing {

struct CommandAnswer {
  bool ok = false;
  Json value;  // the result, or a JSON string with the error text
};

inline CommandAnswer call_command(const std::string& name,
                                  Json args = Json::object()) {
  CommandRequest request;
  request.name = name;
  request.args = std::move(args);
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto future = promise->get_future();
  invoke_command(std::move(request), [promise](bool ok, Json value) {
    promise->set_value({ok, std::move(value)});
  });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << name << " did not answer";
    return {false, Json("no answer")};
  }
  return future.get();
}

// The successful result of a command (a failure is reported and gives null).
inline Json command_result(const std::string& name, Json args = Json::object()) {
  CommandAnswer answer = call_command(name, std::move(args));
  EXPECT_TRUE(answer.ok) << name << ": " << json_text(answer.value);
  return answer.ok ? answer.value : Json(nullptr);
}

// The error text of a command that must fail.
inline std::string command_error(const std::string& name,
                                 Json args = Json::object()) {
  CommandAnswer answer = call_command(name, std::move(args));
  EXPECT_FALSE(answer.ok) << name << " succeeded: " << json_text(answer.value);
  return answer.value.is_string() ? answer.value.get<std::string>() : json_text(answer.value);
}

}  // namespace penlore::testing
