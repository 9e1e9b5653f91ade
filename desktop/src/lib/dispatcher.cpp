#include "lib/dispatcher.h"

#include <optional>

#include <fmt/format.h>

#include "lib/thread_guard.h"
#include "lib/worker_pool.h"
#include "utils/path_text.h"

namespace penlore {
namespace {

void answer(const CommandReply& reply, const CommandOutcome& outcome) {
  if (outcome) {
    reply(true, outcome.value());
  } else {
    reply(false, Json(outcome.error()));
  }
}

// `"…"` with quotes, backslashes and control characters escaped by a
// backslash.
std::string quoted_message(const std::string& message) {
  std::string out = "\"";
  for (unsigned char c : message) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// A message that quotes a path not in UTF-8 shows it as text.
std::string panic_description(const std::string& subject, const CaughtPanic& panic) {
  if (!panic.message) return subject + " panicked";
  return subject + " panicked with message " + shown_text(quoted_message(*panic.message));
}

// Runs a prepared call; for a row that answers its internal errors, an
// exception escaping the call becomes that answer (the crash log holds it).
CommandOutcome run_call(const CommandRow& row, const PreparedCall& call) {
  if (!row.answers_internal_errors) return call();
  std::optional<CommandOutcome> outcome;
  auto panic = guard_panics("command " + row.name, [&] { outcome.emplace(call()); });
  if (panic) {
    return make_error("Internal error: " +
                      shown_text(panic->message.value_or("unknown internal error")));
  }
  return std::move(*outcome);
}

void run_quick(const CommandRow& row, const CommandRequest& request, const CommandReply& reply) {
  auto prepared = row.prepare(request);
  if (!prepared) {
    reply(false, Json(prepared.error()));
    return;
  }
  CommandOutcome outcome = make_error("");
  auto panic = guard_panics("command " + row.name, [&] { outcome = run_call(row, prepared.value()); });
  if (panic) {
    // A fault in one command must not end the program: answer it as an
    // error, the crash log already holds the details.
    reply(false, Json(panic_description("command " + row.name, *panic)));
    return;
  }
  answer(reply, outcome);
}

void run_long(const CommandRow& row, CommandRequest request, CommandReply reply) {
  // The row lives as long as its table, which lives for the process.
  const CommandRow* r = &row;
  auto shared_reply = std::make_shared<CommandReply>(std::move(reply));
  auto replied = std::make_shared<bool>(false);
  PoolJob job;
  job.run = [r, request = std::move(request), shared_reply, replied](std::uint64_t) {
    auto prepared = r->prepare(request);
    if (!prepared) {
      *replied = true;
      (*shared_reply)(false, Json(prepared.error()));
      return;
    }
    CommandOutcome outcome = run_call(*r, prepared.value());
    *replied = true;
    answer(*shared_reply, outcome);
  };
  job.on_panic = [shared_reply, replied](std::uint64_t id, const CaughtPanic& panic) {
    // A reply that itself threw has been answered already.
    if (*replied) return;
    *replied = true;
    (*shared_reply)(false, Json("Task join error: " +
                                panic_description(fmt::format("task {}", id), panic)));
  };
  submit_to_pool(std::move(job));
}

}  // namespace

std::string command_not_found_text(const std::string& name) {
  return fmt::format("Command {} not found", name);
}

bool dispatch_command(const CommandTable& table, CommandRequest request, CommandReply reply) {
  const CommandRow* row = table.find(request.name);
  if (!row) return false;
  if (row->mode == CommandMode::quick) {
    run_quick(*row, request, reply);
  } else {
    run_long(*row, std::move(request), std::move(reply));
  }
  return true;
}

void invoke_command(const CommandTable& table, CommandRequest request, CommandReply reply) {
  std::string name = request.name;
  if (!dispatch_command(table, std::move(request), reply)) {
    reply(false, Json(command_not_found_text(name)));
  }
}

}  // namespace penlore
