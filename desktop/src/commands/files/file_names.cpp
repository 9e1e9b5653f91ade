/*
 * Works on text alone and touches no disk. Splitting and sanitising are separate steps: sanitising
 * keeps dots, so the extension has to be split off first where only the stem is to be cleaned.
 */
#include "commands/files/file_names.h"

#include <array>

#include "utils/unicode.h"

namespace penlore {

namespace {

constexpr std::array<std::string_view, 9> kImageExtensions = {"png", "jpg", "jpeg", "gif", "webp",
                                                              "bmp", "svg", "ico",  "avif"};

}  // namespace

FileNameParts split_file_name(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  std::string_view component = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Searched in the last component only, so a dot in a folder name does not count: "a.b/shot" has
  // no extension.
  const size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(component), std::nullopt};
  return {std::string(component.substr(0, dot)), std::string(component.substr(dot + 1))};
}

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for_each_char(name, [&](char32_t c, std::string_view bytes) {
    if (c == '-' || c == '.' || c == '_' || is_alphabetic(c) || is_numeric(c)) {
      out.append(bytes);
    } else {
      out.push_back('_');
    }
  });
  const size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

bool is_image_extension(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  for (std::string_view known : kImageExtensions) {
    if (known == lower) return true;
  }
  return false;
}

}  // namespace penlore
