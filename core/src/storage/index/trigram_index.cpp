#include "storage/index/trigram_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/index/fts_phrase.h"
#include "utils/unicode.h"

namespace penlore {

namespace {

// Enough trigrams to leave few candidates; more only lengthen the query.
constexpr size_t kMaxTrigrams = 24;

// The characters a space gram keeps on each side of its space, and the
// fewest it has after it: a shorter start of a gram stands for every gram
// of its word that the index holds, and reading the rows of all of them
// costs more than they narrow.
constexpr int kGramSide = 4;
constexpr int kGramLeastAfter = 2;

// The tokenizer's name and the table as it is made; a table made otherwise
// (another tokenizer, or one without the space grams) is made again.
constexpr const char* kTokenizerName = "penlore_trigram";
constexpr const char* kSpaceGramsArgument = "spaces";
// The index's own table as it is made.
const std::string& create_table_sql();

// A UTF-8 character: a byte that is not a continuation byte, with the
// continuation bytes after it (as LIKE reads characters).
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// A trigram's bytes with the ASCII letters in lower case: LIKE's only case
// folding, so that a text LIKE matches holds every trigram of the pattern.
struct FoldedTrigram {
  char bytes[16];
  int size = 0;
};

// Packs a folded trigram of at most 12 bytes into two words for the set.
struct TrigramKey {
  uint64_t low = 0;
  uint64_t high = 0;
};
// The key of `length` (at most 12) bytes at `bytes`: the bytes and their
// number.
TrigramKey trigram_key(const char* bytes, int length) {
  TrigramKey key;
  std::memcpy(&key.low, bytes, static_cast<size_t>(std::min(length, 8)));
  if (length > 8) std::memcpy(&key.high, bytes + 8, static_cast<size_t>(length - 8));
  key.high |= static_cast<uint64_t>(length) << 56;
  return key;
}

// The distinct trigrams of one text: with positions not kept, a trigram
// stands once for each row however often the text holds it. Open
// addressing; a slot is empty unless it carries the current generation.
class TrigramSet {
 public:
  // Room for `expected` trigrams, within a bound: a larger text fills the
  // set, and its later trigrams are handed on without the test.
  void reset(size_t expected) {
    constexpr size_t kMaxSlots = size_t{1} << 18;
    size_t size = 64;
    while (size < expected * 2 && size < kMaxSlots) size *= 2;
    count_ = 0;
    if (keys_.size() < size) {
      keys_.assign(size, TrigramKey{});
      stamps_.assign(size, 0);
      generation_ = 0;
    }
    mask_ = size - 1;
    if (++generation_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      generation_ = 1;
    }
  }
  // Whether the set takes more trigrams.
  bool has_room() const { return count_ * 4 < (mask_ + 1) * 3; }
  // True when `key` was not in the set yet.
  bool insert(const TrigramKey& key) {
    uint64_t hash = (key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xff51afd7ed558ccdull;
    for (size_t slot = (hash >> 17) & mask_;; slot = (slot + 1) & mask_) {
      if (stamps_[slot] != generation_) {
        stamps_[slot] = generation_;
        keys_[slot] = key;
        ++count_;
        return true;
      }
      if (keys_[slot].low == key.low && keys_[slot].high == key.high) return false;
    }
  }

 private:
  std::vector<TrigramKey> keys_;
  std::vector<uint32_t> stamps_;
  uint32_t generation_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;
};

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// The tokenizer's two kinds: trigrams alone (a table made before the space
// grams, read only to be dropped), and trigrams with space grams.
struct TokenizerKind {
  bool space_grams = false;
};
TokenizerKind g_trigrams_only{false};
TokenizerKind g_with_space_grams{true};

// The ASCII trigrams of one text seen so far: one bit for each of the 2^24
// folded three-byte values, cleared again by the values set.
class AsciiTrigramSet {
 public:
  AsciiTrigramSet() : bits_(size_t{1} << 18, 0) {}
  bool insert(uint32_t key) {
    uint64_t& word = bits_[key >> 6];
    const uint64_t bit = uint64_t{1} << (key & 63);
    if (word & bit) return false;
    word |= bit;
    set_.push_back(key);
    return true;
  }
  void clear() {
    for (uint32_t key : set_) bits_[key >> 6] = 0;
    set_.clear();
  }

 private:
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> set_;
};

char fold_ascii(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The number of characters of `text`, up to `most`.
int character_count(std::string_view text, int most) {
  int count = 0;
  for (size_t i = 0; i < text.size() && count < most; ++i) {
    if (i == 0 || starts_character(text[i])) ++count;
  }
  return count;
}

// Hands the space gram of every space of `text` that has kGramSide
// characters before it and kGramLeastAfter or more after it: those
// characters, the space and up to kGramSide characters after it, the ASCII
// letters in lower case (trigram_match asks for no other). Each
// distinct one once for the document, as far as `seen` has room.
int emit_space_grams(void* context, const char* text, int size, TrigramSet& seen,
                     TokenCallback emit) {
  char folded[kGramSide * 2 * 4 + 1];
  for (const char* space = static_cast<const char*>(std::memchr(text, ' ', size)); space;
       space = static_cast<const char*>(
           std::memchr(space + 1, ' ', static_cast<size_t>(text + size - space - 1)))) {
    const int at = static_cast<int>(space - text);
    int begin = at;
    int left = 0;
    while (left < kGramSide && begin > 0) {
      --begin;
      while (begin > 0 && !starts_character(text[begin])) --begin;
      ++left;
    }
    if (left < kGramSide) continue;
    int end = at + 1;
    int right = 0;
    for (; right < kGramSide && end < size; ++right) {
      ++end;
      while (end < size && !starts_character(text[end])) ++end;
    }
    if (right < kGramLeastAfter) continue;
    const int length = end - begin;
    // Never in UTF-8 text (at most four bytes a character), which is all the
    // index stores.
    if (length > static_cast<int>(sizeof folded)) continue;
    for (int i = 0; i < length; ++i) folded[i] = fold_ascii(text[begin + i]);
    bool fresh = true;
    if (length <= 12 && seen.has_room()) {
      fresh = seen.insert(trigram_key(folded, length));
    }
    if (fresh) {
      if (int rc = emit(context, 0, folded, length, begin, end); rc != SQLITE_OK) return rc;
    }
  }
  return SQLITE_OK;
}

// Hands every trigram of `text` to FTS5, and with the space grams every
// space gram; each distinct one once for a document. A query's phrase is one
// token as trigram_match writes it: a phrase of three characters a trigram,
// a longer one a space gram.
int tokenize_trigrams(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text,
                      int size, TokenCallback emit) {
  if (size <= 0) return SQLITE_OK;
  const bool space_grams = reinterpret_cast<const TokenizerKind*>(tokenizer)->space_grams;
  const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
  if (query && space_grams && character_count({text, static_cast<size_t>(size)}, 4) > 3) {
    const std::string folded = ascii_lower({text, static_cast<size_t>(size)});
    return emit(context, 0, folded.data(), size, 0, size);
  }
  thread_local AsciiTrigramSet ascii_seen;
  thread_local TrigramSet seen;
  const bool distinct = !query;
  if (distinct) seen.reset(static_cast<size_t>(size));
  // The starts of the last three characters before `end`.
  int starts[3] = {-1, -1, -1};
  int rc = SQLITE_OK;
  FoldedTrigram folded;
  for (int end = 0; end <= size && rc == SQLITE_OK; ++end) {
    if (end < size && end > 0 && !starts_character(text[end])) continue;
    if (starts[0] >= 0) {
      const int begin = starts[0];
      const int length = end - begin;
      if (length == 3) {
        const char a = fold_ascii(text[begin]);
        const char b = fold_ascii(text[begin + 1]);
        const char c = fold_ascii(text[begin + 2]);
        const uint32_t key = static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
                             static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
                             static_cast<unsigned char>(c);
        if (!distinct || ascii_seen.insert(key)) {
          const char bytes[3] = {a, b, c};
          rc = emit(context, 0, bytes, 3, begin, end);
        }
      } else if (length <= static_cast<int>(sizeof folded.bytes)) {
        for (int i = 0; i < length; ++i) folded.bytes[i] = fold_ascii(text[begin + i]);
        folded.size = length;
        bool fresh = true;
        if (distinct && length <= 12 && seen.has_room()) {
          fresh = seen.insert(trigram_key(folded.bytes, length));
        }
        if (fresh) rc = emit(context, 0, folded.bytes, folded.size, begin, end);
      }
    }
    starts[0] = starts[1];
    starts[1] = starts[2];
    starts[2] = end;
  }
  ascii_seen.clear();
  if (rc == SQLITE_OK && distinct && space_grams) {
    rc = emit_space_grams(context, text, size, seen, emit);
  }
  return rc;
}

int create_tokenizer(void*, const char** arguments, int count, Fts5Tokenizer** out) {
  TokenizerKind* kind = nullptr;
  if (count == 0) {
    kind = &g_trigrams_only;
  } else if (count == 1 && std::strcmp(arguments[0], kSpaceGramsArgument) == 0) {
    kind = &g_with_space_grams;
  } else {
    return SQLITE_ERROR;
  }
  *out = reinterpret_cast<Fts5Tokenizer*>(kind);
  return SQLITE_OK;
}

void delete_tokenizer(Fts5Tokenizer*) {}

// The characters (UTF-8 sequences) of a run between wildcards.
std::vector<std::string_view> characters(std::string_view run) {
  std::vector<std::string_view> chars;
  size_t start = 0;
  for (size_t i = 1; i <= run.size(); ++i) {
    if (i == run.size() || (static_cast<unsigned char>(run[i]) & 0xC0) != 0x80) {
      chars.push_back(run.substr(start, i - start));
      start = i;
    }
  }
  return chars;
}

}  // namespace

Status register_trigram_tokenizer(SqliteDb& db) {
  fts5_api* api = fts5_interface(db);
  if (!api) return make_error("FTS5 is not available");
  static fts5_tokenizer tokenizer{create_tokenizer, delete_tokenizer, tokenize_trigrams};
  if (api->xCreateTokenizer(api, kTokenizerName, nullptr, &tokenizer, nullptr) != SQLITE_OK) {
    return db.last_error();
  }
  return ok_status();
}

std::string trigram_table_sql(std::string_view table) {
  return "CREATE VIRTUAL TABLE " + std::string(table) + " USING fts5(title, content, content='', tokenize='" +
         kTokenizerName + " " + kSpaceGramsArgument + "', detail='none')";
}

namespace {

const std::string& create_table_sql() {
  static const std::string sql = trigram_table_sql("search_trigrams");
  return sql;
}

}  // namespace

Result<bool> trigram_table_is_current(SqliteDb& db) {
  auto stmt =
      db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'search_trigrams'");
  if (!stmt.ok()) return stmt.err();
  auto row = stmt->step();
  if (!row.ok()) return row.err();
  if (!*row) return false;
  auto sql = stmt->text(0);
  return sql.ok() && *sql == create_table_sql();
}

Status make_trigram_table(SqliteDb& db) {
  if (auto s = db.exec("DROP TABLE IF EXISTS search_trigrams"); !s.ok()) return s;
  return db.exec(create_table_sql().c_str());
}

Status add_trigram_row(SqliteDb& db, int64_t rowid, std::string_view title,
                       std::string_view content) {
  auto stmt = db.cached("INSERT INTO search_trigrams (rowid, title, content) VALUES (?1, ?2, ?3)");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, rowid); !s.ok()) return s;
  if (auto s = stmt->bind(2, title); !s.ok()) return s;
  if (auto s = stmt->bind(3, content); !s.ok()) return s;
  return stmt->run();
}

Status remove_trigram_row(SqliteDb& db, int64_t rowid, std::string_view title,
                          std::string_view content) {
  auto stmt = db.cached(
      "INSERT INTO search_trigrams (search_trigrams, rowid, title, content) "
      "VALUES ('delete', ?1, ?2, ?3)");
  if (!stmt.ok()) return stmt.err();
  if (auto s = stmt->bind(1, rowid); !s.ok()) return s;
  if (auto s = stmt->bind(2, title); !s.ok()) return s;
  if (auto s = stmt->bind(3, content); !s.ok()) return s;
  return stmt->run();
}

std::optional<std::string> trigram_match(std::string_view body) {
  // LIKE reads a pattern up to its first NUL; the tokenizer would not.
  if (!is_valid_utf8(body) || body.find('\0') != std::string_view::npos) return std::nullopt;
  // The runs between wildcards, each as its characters.
  std::vector<std::vector<std::string_view>> runs;
  size_t start = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    if (i < body.size() && body[i] != '%' && body[i] != '_') continue;
    runs.push_back(characters(body.substr(start, i - start)));
    start = i + 1;
  }
  std::unordered_set<std::string_view> seen;
  std::string match;
  // Each token a phrase of its own. The text between two characters of a run.
  auto span = [](const std::vector<std::string_view>& chars, size_t first, size_t last) {
    return std::string_view(chars[first].data(),
                            chars[last].data() + chars[last].size() - chars[first].data());
  };
  // The space grams first: each one stands for words side by side, where
  // trigrams only say that each word is somewhere. A space with fewer than
  // kGramSide characters after it in the run gives the start of its gram
  // (when kGramLeastAfter or more).
  constexpr size_t kSide = kGramSide;
  constexpr size_t kLeastAfter = kGramLeastAfter;
  for (const auto& chars : runs) {
    for (size_t c = kSide; c + kLeastAfter < chars.size() && seen.size() < kMaxTrigrams; ++c) {
      if (chars[c] != " ") continue;
      const size_t last = std::min(c + kSide, chars.size() - 1);
      const std::string_view gram = span(chars, c - kSide, last);
      if (!seen.insert(gram).second) continue;
      append_fts_phrase(match, gram);
      if (last - c < kSide) match += " *";
    }
  }
  for (const auto& chars : runs) {
    for (size_t c = 0; c + 3 <= chars.size() && seen.size() < kMaxTrigrams; ++c) {
      const std::string_view trigram = span(chars, c, c + 2);
      if (!seen.insert(trigram).second) continue;
      append_fts_phrase(match, trigram);
    }
  }
  if (match.empty()) return std::nullopt;
  return match;
}

}  // namespace penlore
