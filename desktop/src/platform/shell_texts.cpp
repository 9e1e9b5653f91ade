#include "platform/shell_texts.h"

namespace penlore {

namespace {

constexpr TrayTexts kEnglishTray{"Open Penlore", "Quick Paste", "Sync to Git", "Capture Conversations",
                                 "Clipboard: ON", "Clipboard: OFF", "Quit"};
constexpr TrayTexts kChineseTray{"打开 Penlore", "快速粘贴", "同步到 Git", "捕获对话",
                                 "剪贴板：开", "剪贴板：关", "退出"};

// The Chinese question answers with the page's own words for confirming
// and cancelling, as its other questions do.
constexpr DialogTexts kEnglishDialog{"Yes", "No", "OK", "Cancel"};
constexpr DialogTexts kChineseDialog{"确认", "取消", "确定", "取消"};

}  // namespace

const TrayTexts& tray_texts(std::string_view lang) { return lang == "zh" ? kChineseTray : kEnglishTray; }

const DialogTexts& dialog_texts(std::string_view lang) {
  return lang == "zh" ? kChineseDialog : kEnglishDialog;
}

}  // namespace penlore
