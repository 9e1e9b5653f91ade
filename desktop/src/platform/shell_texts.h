// The shell's own texts in the interface languages ("en", "zh"): the tray
// menu's labels and the captions of the question dialogs when the page sends
// none. They follow the language the user chose in the window: the one
// stored in the repository configuration at start, then each
// `language-changed` event.
//
// Threading: plain data, any thread.
#pragma once

#include <string_view>

namespace penlore {

struct TrayTexts {
  const char* open;
  const char* quick_paste;
  const char* sync;
  const char* capture;
  const char* clipboard_on;
  const char* clipboard_off;
  const char* quit;
};

// The default captions of "plugin:dialog|ask" (yes, no), "plugin:dialog|confirm"
// and "plugin:dialog|message" (ok, cancel).
struct DialogTexts {
  const char* yes;
  const char* no;
  const char* ok;
  const char* cancel;
};

// The texts of `lang`; English for any code without its own.
const TrayTexts& tray_texts(std::string_view lang);
const DialogTexts& dialog_texts(std::string_view lang);

// The clipboard item's label for the watcher's state.
inline const char* clipboard_label(const TrayTexts& texts, bool clipboard_on) {
  return clipboard_on ? texts.clipboard_on : texts.clipboard_off;
}

}  // namespace penlore
