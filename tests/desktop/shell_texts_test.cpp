#include "platform/shell_texts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace penlore {
namespace {

TEST(ShellTexts, EachLanguageLabelsEveryTrayItemAndOthersFallBackToEnglish) {
  const TrayTexts& en = tray_texts("en");
  const TrayTexts& zh = tray_texts("zh");
  EXPECT_STREQ(en.open, "Open Penlore");
  EXPECT_STREQ(clipboard_label(en, true), "Clipboard: ON");
  EXPECT_STREQ(clipboard_label(en, false), "Clipboard: OFF");
  EXPECT_STREQ(zh.open, "打开 Penlore");
  EXPECT_STREQ(clipboard_label(zh, false), "剪贴板：关");
  const auto labels = [](const TrayTexts& t) {
    return std::vector<std::string>{t.open, t.quick_paste, t.sync, t.capture, t.clipboard_on, t.clipboard_off, t.quit};
  };
  for (std::size_t i = 0; i < labels(en).size(); ++i) EXPECT_NE(labels(en)[i], labels(zh)[i]) << i;
  EXPECT_EQ(&tray_texts("fr"), &en);
  EXPECT_EQ(&tray_texts(""), &en);
}

}  // namespace
}  // namespace penlore
