// The "[penlore] " progress lines of the sync engine on standard error.
#pragma once

#include <string_view>

namespace penlore {

// Writes "[penlore] " + `text` and a line feed to standard error in one
// write, with secrets masked: git's output, which these lines quote, can
// carry credentials.
void print_sync_line(std::string_view text);

}  // namespace penlore
