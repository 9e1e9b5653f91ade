#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

std::string not_recognised(const std::string& token) {
  return "Couldn't recognise \"" + token +
         "\" as a valid key for a hotkey; if it should be one, please report it to the Penlore developers";
}

std::string bad_format(const std::string& text) {
  return "Invalid hotkey format: \"" + text +
         "\", an hotkey should have the modifiers first and only one main key, for example: \"Shift + Alt + K\"";
}

TEST(Accelerator, ValidTextsAndTheirKeyBindings) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+G", "<Control><Shift>g"},
      {"cmdorctrl+k", "<Control>k"},
      {"CmdOrControl+N", "<Control>n"},
      {"CommandOrCtrl+F", "<Control>f"},
      {"COMMANDORCONTROL+E", "<Control>e"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Control+Option+1", "<Control><Alt>1"},
      {"Super+Space", "<Super>space"},
      {"Cmd+Enter", "<Super>Return"},
      {"Command+Shift+F12", "<Shift><Super>F12"},
      {"Shift+Alt+Ctrl+Z", "<Control><Alt><Shift>z"},
      {"Ctrl+Ctrl+Q", "<Control>q"},
      {" Ctrl + Shift + P ", "<Control><Shift>p"},
      {"G", "g"},
      {" f24 ", "F24"},
      {"Alt+ArrowUp", "<Alt>Up"},
      {"Alt+PageDown", "<Alt>Page_Down"},
      {"Ctrl+'", "<Control>apostrophe"},
      {"Ctrl+,", "<Control>comma"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl+.", "<Control>period"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+;", "<Control>semicolon"},
      {"Ctrl+=", "<Control>equal"},
      {"Ctrl+[", "<Control>bracketleft"},
      {"Ctrl+]", "<Control>bracketright"},
      {"Ctrl+\\", "<Control>backslash"},
      {"Ctrl+`", "<Control>grave"},
  };
  for (const auto& [text, binding] : cases) {
    auto result = parse_accelerator(text);
    ASSERT_TRUE(result) << text << ": " << result.error();
    EXPECT_EQ(accelerator_keybinding(*result), binding) << text;
  }
  EXPECT_EQ(parse_accelerator("Alt+F7")->function_key, 7);
  EXPECT_EQ(parse_accelerator("Alt+F")->function_key, 0);
}

TEST(Accelerator, EachRefusalWithItsDescription) {
  const std::pair<std::string, std::string> cases[] = {
      {"", not_recognised("")},
      {"   ", not_recognised("")},
      {"Shift", not_recognised("Shift")},
      {"Nope", not_recognised("Nope")},
      {"Ctrl+Nope", not_recognised("Nope")},
      {"Hyper+G", not_recognised("Hyper")},
      {"Meta+G", not_recognised("Meta")},
      {"AltGr+G", not_recognised("AltGr")},
      {"Ctrl+F25", not_recognised("F25")},
      {"Ctrl+F01", not_recognised("F01")},
      {"Ctrl+Plus", not_recognised("Plus")},
      {"Ctrl+\xC3\xA4", not_recognised("\xC3\xA4")},
      {"Ctrl++", "Found empty token while parsing hotkey: Ctrl++"},
      {"+G", "Found empty token while parsing hotkey: +G"},
      {"Ctrl+ +G", "Found empty token while parsing hotkey: Ctrl+ +G"},
      {"Ctrl+Nope+", "Found empty token while parsing hotkey: Ctrl+Nope+"},
      {"Ctrl+Shift", bad_format("Ctrl+Shift")},
      {"Ctrl+A+B", bad_format("Ctrl+A+B")},
      {"A+Ctrl", bad_format("A+Ctrl")},
  };
  for (const auto& [text, message] : cases) {
    auto result = parse_accelerator(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), message) << text;
  }
}

}  // namespace
}  // namespace penlore
