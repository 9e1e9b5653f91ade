/*
 * Checks the tray's wording: every label differs between English and Chinese, a language other
 * than these two gets the English table, and the clipboard labels equal those in a JSON table of
 * cases.
 */
#include "platform/shell_texts.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
  // The index printed on a failure is the label's place in the list above, from 0 for open to 6
  // for quit.
  for (std::size_t i = 0; i < labels(en).size(); ++i) EXPECT_NE(labels(en)[i], labels(zh)[i]) << i;
  // Compares addresses, so the fallback must be the English table itself; an equal copy would
  // fail.
  EXPECT_EQ(&tray_texts("fr"), &en);
  EXPECT_EQ(&tray_texts(""), &en);
}

// tests/cases/tray-clipboard-labels.json, whose words the window's dashboard
// uses for the same two states.
TEST(ShellTexts, TheCaseTableHoldsTheTraysClipboardLabels) {
  std::ifstream in(std::string(PENLORE_TEST_CASES_DIR) + "/tray-clipboard-labels.json");
  ASSERT_TRUE(in) << "missing table of cases";
  const auto table = nlohmann::json::parse(in);
  // Exactly two languages, because the loop below checks no others.
  EXPECT_EQ(table.size(), 2u);
  for (const char* lang : {"en", "zh"}) {
    EXPECT_EQ(table.at(lang).at("on"), clipboard_label(tray_texts(lang), true)) << lang;
    EXPECT_EQ(table.at(lang).at("off"), clipboard_label(tray_texts(lang), false)) << lang;
  }
}

}  // namespace
}  // namespace penlore
