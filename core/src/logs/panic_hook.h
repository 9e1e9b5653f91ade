// The panic hook: an uncaught exception, in any thread, leaves a crash log
// of kind "panic" with its message, where it was caught and a backtrace.
//
// `install_panic_hook` puts the hook in front of the terminate handler that
// was in place (which still runs afterwards and produces the usual report).
// Thread entry points run their body through `run_guarded`, which logs an
// escaping exception and ends only that thread, so a failed background task
// never takes the process down.
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>

namespace penlore {

struct PanicInfo {
  std::string payload;   // the exception's message, or "unknown panic payload"
  std::string location;  // "file:line:column", or "<unknown>"
};

// The message of a thrown value: what() of a std::exception, a thrown string
// or C string; "unknown panic payload" for anything else or no exception.
std::string panic_payload(std::exception_ptr error);

// The current thread's call stack, one frame per line.
std::string capture_backtrace();

// "PANIC at <location>\nPayload: <payload>\n\nBacktrace:\n<backtrace>".
std::string panic_text(const PanicInfo& info, const std::string& backtrace);

// Writes the "panic" crash log for `info` (with a backtrace of the calling
// thread), then hands `info` to `previous`. Never throws.
void panic_hook(const PanicInfo& info,
                const std::function<void(const PanicInfo&)>& previous) noexcept;

// Installs the hook as the terminate handler, keeping the handler that was
// in place to run after it. Installing twice keeps one hook.
void install_panic_hook();

// Runs a thread's body; an exception that escapes it is logged through the
// hook (location: where the thread's entry point called this) and reported
// on standard error, and the thread ends normally.
void run_guarded(const std::function<void()>& body,
                 std::source_location where = std::source_location::current()) noexcept;

}  // namespace penlore
