// The "[penlore] " progress lines of the sync engine on standard error.
#pragma once

#include <string_view>

namespace penlore {

// Writes "[penlore] " + `text` and a line feed to standard error in one
// write, with secrets masked: git's output, which these lines quote, can
// carry credentials.
void print_sync_line(std::string_view text);

// Where each line goes besides standard error: the application's log file,
// so that a start from the menu or at login leaves a record. Set at start-up;
// the sink is called on whichever thread prints, with the masked line
// without its line feed.
using SyncLineSink = void (*)(std::string_view line);
void set_sync_line_sink(SyncLineSink sink);

}  // namespace penlore
