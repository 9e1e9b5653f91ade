#include "utils/ssh_config.h"

#include <cstddef>

#include "utils/home.h"
#include "utils/regular_file.h"
#include "utils/text_split.h"
#include "utils/unicode.h"

namespace penlore {
namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Turns a taken IdentityFile value into an existing path, or nothing.
std::optional<std::filesystem::path> identity_path(std::string_view raw) {
  std::string value(trim(raw));
  if (value.empty()) return std::nullopt;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  auto home = home_dir();
  if (!home.ok()) return std::nullopt;
  replace_all(value, "%d", home->string());
  replace_all(value, "%u", "git");
  std::filesystem::path path =
      value.rfind("~/", 0) == 0 ? *home / value.substr(2) : std::filesystem::path(value);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  return path;
}

}  // namespace

bool ssh_host_pattern_matches(std::string_view pattern, std::string_view host) {
  std::size_t stars = 0;
  for (char c : pattern) stars += c == '*';
  if (stars == 0) return ascii_iequals(pattern, host);
  if (stars == 1) {
    std::size_t star = pattern.find('*');
    std::string_view before = pattern.substr(0, star), after = pattern.substr(star + 1);
    return host.starts_with(before) && host.ends_with(after);
  }
  std::size_t place = 0;
  bool first = true;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t end = pattern.find('*', start);
    if (end == std::string_view::npos) end = pattern.size();
    std::string_view piece = pattern.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (first && pattern.front() != '*') {
      if (!host.starts_with(piece)) return false;
      place = piece.size();
    } else {
      std::size_t found = host.find(piece, place);
      if (found == std::string_view::npos) return false;
      place = found + piece.size();
    }
    first = false;
  }
  return pattern.back() == '*' || place == host.size();
}

std::vector<std::filesystem::path> config_identity_files(const std::optional<std::string>& host) {
  std::vector<std::filesystem::path> paths;
  auto home = home_dir();
  if (!home.ok()) return paths;
  auto text = read_small_text_file(*home / ".ssh" / "config");
  if (!text.ok()) return paths;

  bool in_host_block = false;
  bool block_matches = false;
  for (std::string_view line : split_lines(*text)) {
    // Everything from the first '#' on is a comment, even inside quotes.
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    std::vector<std::string_view> words = split_whitespace(line);
    std::string_view keyword = words.front();
    std::string value;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (i > 1) value += ' ';
      value += words[i];
    }

    if (ascii_iequals(keyword, "host")) {
      in_host_block = true;
      if (host) {
        block_matches = false;
        for (std::size_t i = 1; i < words.size(); ++i) {
          if (ssh_host_pattern_matches(words[i], *host)) block_matches = true;
        }
      }
    } else if (ascii_iequals(keyword, "identityfile")) {
      if (host && in_host_block && !block_matches) continue;
      if (auto path = identity_path(value)) paths.push_back(std::move(*path));
    }
  }
  return paths;
}

}  // namespace penlore
