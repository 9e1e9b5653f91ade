// The language choice shared by every integration file.
#pragma once

#include <string_view>

namespace penlore {

// True when `lang`, fully lower-cased and not trimmed, is "zh", "zh-cn" or
// "chinese": the Chinese texts are written then, the English ones otherwise.
// "zh_CN", "zh-TW" and " zh" therefore choose English.
bool is_chinese_lang(std::string_view lang);

}  // namespace penlore
