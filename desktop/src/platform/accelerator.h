// Accelerator texts of the settings ("CmdOrCtrl+Shift+G") and their form for
// the X11 key grabber ("<Control><Shift>G").
#pragma once

#include <string>

#include "utils/result.h"

namespace penlore {

// Modifiers (any case): CmdOrCtrl, CommandOrControl, Ctrl, Control, Cmd,
// Command, Super, Meta, Shift, Alt, Option, AltGr; then exactly one key: a
// letter, a digit, F1 to F24, or a named key (Space, Enter, Tab, Escape,
// Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left,
// Right, Plus and the punctuation keys). Fails with a message naming the part
// that is not understood.
Result<std::string> accelerator_to_keybinding(const std::string& accelerator);

}  // namespace penlore
