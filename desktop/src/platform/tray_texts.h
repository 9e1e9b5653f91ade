// The tray menu's labels in the interface languages ("en", "zh"). The tray
// follows the language the user chose in the window: the one stored in the
// repository configuration at start, then each `language-changed` event.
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

// The labels of `lang`; English for any code without its own.
const TrayTexts& tray_texts(std::string_view lang);

// The clipboard item's label for the watcher's state.
inline const char* clipboard_label(const TrayTexts& texts, bool clipboard_on) {
  return clipboard_on ? texts.clipboard_on : texts.clipboard_off;
}

}  // namespace penlore
