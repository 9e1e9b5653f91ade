/*
 * Picks the tray labels by exact language code, so "zh" gives Chinese and "zh-CN" English, and
 * returns a reference to constant static data.
 */
#include "platform/tray_texts.h"

namespace penlore {

namespace {

constexpr TrayTexts kEnglish{"Open Penlore", "Quick Paste", "Sync to Git", "Capture Conversations",
                             "Clipboard: ON", "Clipboard: OFF", "Quit"};
constexpr TrayTexts kChinese{"打开 Penlore", "快速粘贴", "同步到 Git", "捕获对话",
                             "剪贴板：开", "剪贴板：关", "退出"};

}  // namespace

const TrayTexts& tray_texts(std::string_view lang) { return lang == "zh" ? kChinese : kEnglish; }

}  // namespace penlore
