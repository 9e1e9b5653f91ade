// The hotkey component's accelerator texts ("CmdOrCtrl+Shift+G") and their
// form for the X11 key grabber ("<Control><Shift>g").
//
// Grammar: tokens joined by "+", each trimmed of surrounding white space and
// never empty; modifiers first, then exactly one key. A text without "+" is
// a key alone. Modifiers, in any letter case: Alt, Option; Ctrl, Control;
// Shift; Super, Cmd, Command; CmdOrCtrl, CmdOrControl, CommandOrCtrl,
// CommandOrControl (Control here). Keys: a letter or digit, one of
// ' , - . / ; = [ ] \ `, F1 to F24, or a named key (Space, Enter, Return,
// Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down,
// Left, Right and their Arrow* forms, Escape, Esc, PrintScreen, ScrollLock,
// Pause, NumLock, CapsLock), in any letter case.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "utils/result.h"

namespace penlore {

struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  // The key's X keysym name: "g", "7", "slash", "Delete", "F5".
  std::string key;
  // 1 to 24 for F1 to F24, else 0.
  int function_key = 0;
};

// Fails with one of three descriptions: the token that is neither a modifier
// nor a known key, quoted, as not recognised; "Found empty token while
// parsing hotkey: " and the text; or "Invalid hotkey format: " and the text
// quoted, for a token after the key or modifiers without a key.
Result<Accelerator> parse_accelerator(std::string_view text);

// The X11 grabber's binding text: "<Control><Alt><Shift><Super>" as held,
// then the keysym name.
std::string accelerator_keybinding(const Accelerator& accelerator);

}  // namespace penlore
