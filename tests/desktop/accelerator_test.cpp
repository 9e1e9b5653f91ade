#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace penlore {
namespace {

TEST(Accelerator, TranslatesSettingsTextsToKeyBindings) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+G", "<Control><Shift>G"},
      {"cmdorctrl+k", "<Control>K"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
      {"Super+Space", "<Super>space"},
      {"Shift+F12", "<Shift>F12"},
      {"CommandOrControl+Shift+1", "<Control><Shift>1"},
      {"Ctrl++", "<Control>plus"},
      {" Ctrl + Shift + P ", "<Control><Shift>P"},
  };
  for (const auto& [text, binding] : cases) {
    auto result = accelerator_to_keybinding(text);
    ASSERT_TRUE(result) << text << ": " << result.error();
    EXPECT_EQ(*result, binding) << text;
  }
}

TEST(Accelerator, RefusesWhatItCannotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Unexpected empty accelerator"},
      {"Hyper+G", "Couldn't identify \"Hyper\" as a valid modifier"},
      {"Ctrl+Shift+Nope", "Couldn't identify \"Nope\" as a valid key"},
      {"Ctrl+F25", "Couldn't identify \"F25\" as a valid key"},
  };
  for (const auto& [text, message] : cases) {
    auto result = accelerator_to_keybinding(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), message) << text;
  }
}

}  // namespace
}  // namespace penlore
