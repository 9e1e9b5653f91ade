/*
 * Reads the arguments with GLib's option parser. Only the version flag reaches the caller; a parse
 * failure or a leftover argument goes to `usage_error`, which ends the process.
 */
#include "platform/linux/command_line.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/gobject_ptr.h"

namespace penlore::gtk {

namespace {

constexpr int kUsageExitCode = 2;
constexpr const char* kProgramName = "penlore-desktop";

struct OptionContextFree {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};

[[noreturn]] void usage_error(const char* message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgramName, message, kProgramName);
  std::exit(kUsageExitCode);
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine parsed;
  gboolean version = FALSE;
  gboolean hidden = FALSE;
  GOptionEntry entries[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr},
      // The start-at-login entry's argument: the program starts as it does
      // from the menu.
      {"hidden", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, &hidden, nullptr, nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  std::unique_ptr<GOptionContext, OptionContextFree> context(g_option_context_new(nullptr));
  g_option_context_set_summary(context.get(),
                               "Keeps AI conversations, notes, plans and clipboard history as Markdown in a\n"
                               "Git repository (~/.penlore), searchable and synced with a remote. It runs\n"
                               "in the tray; starting it again brings its window to the front.");
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  // Parsed from a copy: GLib takes out of it what it read.
  gchar** copy = g_new0(gchar*, argc + 1);
  // The array has one slot more than `argc`, zeroed by `g_new0`: the null that ends the list for
  // the parser and for the later free. Each string is duplicated because that free releases them
  // one by one.
  for (int i = 0; i < argc; ++i) copy[i] = g_strdup(argv[i]);
  ErrorSlot error;
  // `--help` prints the usage on standard output and ends with status 0 here.
  const bool read = g_option_context_parse_strv(context.get(), &copy, error.out());
  // Takes ownership only after the parse, which may change `copy`.
  GStrvPtr rest(copy);
  if (!read) usage_error(error.message().c_str());
  // Index 0 is the program's name, so `penlore-desktop --hidden notes` leaves the name and
  // `notes`, and `notes` is reported. Index 0 is tested first because an empty list ends there and
  // has no index 1.
  if (rest.get()[0] && rest.get()[1]) {
    GCharPtr message(g_strdup_printf("unexpected argument '%s'", rest.get()[1]));
    usage_error(message.get());
  }
  parsed.version = version != FALSE;
  return parsed;
}

}  // namespace penlore::gtk
