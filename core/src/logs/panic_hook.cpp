/*
 * Turns uncaught failures into crash logs along two paths that meet in panic_hook. The terminate
 * handler logs and the process still ends, while run_guarded catches what its body throws, logs
 * it, prints it to stderr and returns to its caller. Two atomic flags keep the handler from being
 * installed twice and from logging again while it already runs.
 */
#include "logs/panic_hook.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "logs/crash_logs.h"

namespace penlore {
namespace {

std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_installed{false};
// Set while the terminate handler runs: a second failure inside it goes
// straight to the previous handler instead of recursing.
std::atomic<bool> g_terminating{false};

// "app(_Z3foov+0x1a) [0x40]" becomes "app(foo()+0x1a) [0x40]". A frame without a symbol, as in
// "app(+0x1a)", or with a name that does not demangle comes back unchanged.
std::string demangle(const std::string& frame) {
  // backtrace_symbols gives "binary(symbol+0xoff) [0xaddr]".
  std::size_t open = frame.find('(');
  std::size_t plus = frame.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
  std::string mangled = frame.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return frame;
  return frame.substr(0, open + 1) + name.get() + frame.substr(plus);
}

void report_to_stderr(const PanicInfo& info) {
  std::fprintf(stderr, "panic at %s:\n%s\n", info.location.c_str(), info.payload.c_str());
}

[[noreturn]] void terminate_with_log() {
  if (!g_terminating.exchange(true)) {
    PanicInfo info{panic_payload(std::current_exception()), "<unknown>"};
    // The empty callback keeps panic_hook from chaining; the previous handler is called below,
    // also when logging was skipped.
    panic_hook(info, [](const PanicInfo&) {});
  }
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

// Rethrowing is how the stored exception's type is found; types not caught by name get the fixed
// text.
std::string panic_payload(std::exception_ptr error) {
  if (!error) return "unknown panic payload";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text ? text : "unknown panic payload";
  } catch (...) {
  }
  return "unknown panic payload";
}

std::string capture_backtrace() {
  void* frames[128];
  int count = backtrace(frames, 128);
  // The strings lie inside the one allocated block, so a single free releases them all. On null,
  // raw addresses are printed.
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string frame = symbols ? demangle(symbols.get()[i]) : fmt::format("{}", frames[i]);
    text += fmt::format("{:4}: {}\n", i, frame);
  }
  return text;
}

std::string panic_text(const PanicInfo& info, const std::string& backtrace) {
  return fmt::format("PANIC at {}\nPayload: {}\n\nBacktrace:\n{}", info.location, info.payload,
                     backtrace);
}

void panic_hook(const PanicInfo& info,
                const std::function<void(const PanicInfo&)>& previous) noexcept {
  try {
    write_crash_log("panic", panic_text(info, capture_backtrace()));
  } catch (...) {
  }
  try {
    if (previous) previous(info);
  } catch (...) {
  }
}

void install_panic_hook() {
  // A second installation would save terminate_with_log as its own previous handler, which would
  // then call itself without end.
  if (g_installed.exchange(true)) return;
  g_previous_terminate = std::set_terminate(terminate_with_log);
}

void run_guarded(const std::function<void()>& body, std::source_location where) noexcept {
  try {
    body();
  } catch (...) {
    // Declared outside the inner try, so a failure while filling it still leaves something to
    // report.
    PanicInfo info;
    try {
      info.payload = panic_payload(std::current_exception());
      info.location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
    } catch (...) {
    }
    panic_hook(info, report_to_stderr);
  }
}

}  // namespace penlore
