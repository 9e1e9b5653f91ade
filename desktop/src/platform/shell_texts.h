// The shell's own texts in the interface languages ("en", "zh"): the tray
// menu's labels, the captions of the question dialogs when the page sends
// none, and the items the web view's right-click menu keeps. They follow
// the language the user chose in the window: the one stored in the
// repository configuration at start, then each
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

// The web view's right-click menu items that the windows keep: editing a
// text field and copying (nothing that navigates).
struct ContextMenuTexts {
  const char* cut;
  const char* copy;
  const char* paste;
  const char* paste_as_plain_text;
  const char* delete_selection;
  const char* select_all;
  const char* insert_emoji;
  const char* copy_link;
  const char* copy_image;
  const char* copy_image_address;
  const char* no_guesses;
  const char* ignore_spelling;
  const char* learn_spelling;
  const char* ignore_grammar;
};

// The texts of `lang`; English for any code without its own.
const TrayTexts& tray_texts(std::string_view lang);
const DialogTexts& dialog_texts(std::string_view lang);
const ContextMenuTexts& context_menu_texts(std::string_view lang);

// The clipboard item's label for the watcher's state.
inline const char* clipboard_label(const TrayTexts& texts, bool clipboard_on) {
  return clipboard_on ? texts.clipboard_on : texts.clipboard_off;
}

}  // namespace penlore
