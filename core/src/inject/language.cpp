#include "inject/language.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

namespace penlore {

bool is_chinese_lang(std::string_view lang) {
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(lang.data(), static_cast<int32_t>(lang.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower == "zh" || lower == "zh-cn" || lower == "chinese";
}

}  // namespace penlore
