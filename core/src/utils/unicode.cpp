/*
 * Decodes, checks, trims and lower-cases UTF-8 text on top of ICU. next_char and prev_char turn
 * ICU's macros into steps of one character over byte offsets. The trims, the prefix cut and the
 * lossy copy are built on those steps, so they all take an ill-formed sequence as one U+FFFD.
 * Validation and lower-casing have shorter ways for ASCII. The trims and first_chars return views
 * into the caller's text.
 */
#include "utils/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

namespace penlore {

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool is_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_numeric(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

// Needs pos < text.size(), since U8_NEXT reads the first byte unchecked. ICU counts in int32, so
// offsets must fit in 31 bits.
char32_t next_char(std::string_view text, size_t& pos) {
  UChar32 c;
  int32_t i = static_cast<int32_t>(pos);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Needs end > 0; the limit 0 passed to U8_PREV stops a run of trail bytes from leading it before
// the text.
char32_t prev_char(std::string_view text, size_t& end) {
  UChar32 c;
  int32_t i = static_cast<int32_t>(end);
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
  end = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // Surrogates and values above U+10FFFF have no UTF-8 form; nothing is appended for them.
  if (error) return;
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto size = static_cast<int64_t>(bytes.size());
  int64_t i = 0;
  while (i < size) {
    // ASCII runs are by far the common case: skip them 32, then eight bytes
    // at a time.
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    if (i + 32 <= size) {
      uint64_t words[4];
      std::memcpy(words, data + i, 32);
      // One set high bit in the OR of the words means a non-ASCII byte among the 32; memcpy reads
      // them whatever their alignment.
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    // U8_NEXT works on int32 offsets; decode within a bounded window.
    int32_t j = 0;
    // Four bytes hold the longest UTF-8 sequence. Near the end the window shrinks, so a sequence
    // cut off there decodes as an error.
    int32_t window = static_cast<int32_t>(std::min<int64_t>(size - i, 4));
    UChar32 c;
    U8_NEXT(data + i, j, window, c);
    if (c < 0) return false;
    i += j;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for_each_char(bytes, [&](char32_t c, std::string_view) { append_utf8(out, c); });
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view first_chars(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) next_char(text, pos);
  return text.substr(0, pos);
}

std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    // Decoding moves a copy of the offset, so that pos stays before the first character to keep.
    if (!is_white_space(next_char(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t prev = end;
    if (!is_white_space(prev_char(text, prev))) break;
    end = prev;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The full lower-casing of an ASCII text: its capital letters, letter by letter.
void lower_ascii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

std::string to_lower(std::string_view text) {
  // The full mapping of an ASCII character is ASCII.
  if (is_ascii(text)) {
    std::string out(text);
    lower_ascii(out);
    return out;
  }
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language, such as the Turkish
  // dotted and dotless i.
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool lower_contains(std::string_view text, std::string_view lowered) {
  if (lowered.empty()) return true;
  if (!is_ascii(text)) return to_lower(text).find(lowered) != std::string::npos;
  // A buffer of the thread's: callers look at many short texts in a row.
  thread_local std::string buffer;
  // assign reuses the storage left by earlier calls on this thread, so short texts rarely
  // allocate.
  buffer.assign(text);
  lower_ascii(buffer);
  return buffer.find(lowered) != std::string::npos;
}

}  // namespace penlore
