/*
 * Reduces a language setting to a yes or no by exact comparison after lower-casing, so "ZH-CN"
 * counts as Chinese.
 */
#include "inject/language.h"

#include "utils/unicode.h"

namespace penlore {

bool is_chinese_lang(std::string_view lang) {
  const std::string lower = to_lower(lang);
  return lower == "zh" || lower == "zh-cn" || lower == "chinese";
}

}  // namespace penlore
