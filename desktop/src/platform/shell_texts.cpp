/*
 * Holds the shell's fixed captions as one constant table per language and kind, with three lookups
 * that choose between them. Each lookup returns a reference to static data, so callers may keep it
 * for the life of the program, and no call allocates or locks.
 */
#include "platform/shell_texts.h"

namespace penlore {

namespace {

// The values fill the struct by position and every field is a `const char*`: two swapped captions
// would still compile, and one left out would shift the later ones and leave `quit` null.
constexpr TrayTexts kEnglishTray{"Open Penlore", "Quick Paste", "Sync to Git", "Capture Conversations",
                                 "Clipboard: ON", "Clipboard: OFF", "Quit"};
constexpr TrayTexts kChineseTray{"打开 Penlore", "快速粘贴", "同步到 Git", "捕获对话",
                                 "剪贴板：开", "剪贴板：关", "退出"};

// The Chinese question answers with the page's own words for confirming
// and cancelling, as its other questions do.
constexpr DialogTexts kEnglishDialog{"Yes", "No", "OK", "Cancel"};
constexpr DialogTexts kChineseDialog{"确认", "取消", "确定", "取消"};

constexpr ContextMenuTexts kEnglishContextMenu{"Cut",
                                               "Copy",
                                               "Paste",
                                               "Paste as Plain Text",
                                               "Delete",
                                               "Select All",
                                               "Insert Emoji",
                                               "Copy Link Address",
                                               "Copy Image",
                                               "Copy Image Address",
                                               "No Guesses Found",
                                               "Ignore Spelling",
                                               "Learn Spelling",
                                               "Ignore Grammar"};
// The entries must keep the field order of the struct, as the English table does: the fourth, for
// instance, is `paste_as_plain_text` in both.
constexpr ContextMenuTexts kChineseContextMenu{"剪切",
                                               "复制",
                                               "粘贴",
                                               "粘贴为纯文本",
                                               "删除",
                                               "全选",
                                               "插入表情符号",
                                               "复制链接地址",
                                               "复制图片",
                                               "复制图片地址",
                                               "无拼写建议",
                                               "忽略拼写",
                                               "学习拼写",
                                               "忽略语法"};

}  // namespace

// The match is exact: "zh" gives Chinese, while "zh-CN" or "ZH" falls back to English.
const TrayTexts& tray_texts(std::string_view lang) {
  return lang == "zh" ? kChineseTray : kEnglishTray;
}

const DialogTexts& dialog_texts(std::string_view lang) {
  return lang == "zh" ? kChineseDialog : kEnglishDialog;
}

const ContextMenuTexts& context_menu_texts(std::string_view lang) {
  return lang == "zh" ? kChineseContextMenu : kEnglishContextMenu;
}

}  // namespace penlore
