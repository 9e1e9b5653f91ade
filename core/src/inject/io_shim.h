// TEMPORARY until the foundation's file helpers land.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cerrno>
#include <cstring>
#include "utils/result.h"
namespace penlore::shim {
// Returns the bytes as stored: binary mode keeps line breaks as they are, and the encoding is not
// checked.
inline Result<std::string> read_utf8(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return make_error(std::strerror(errno));
  // An empty file inserts nothing and sets the failbit of `ss`, yet str() still gives an empty
  // string.
  std::stringstream ss; ss << in.rdbuf();
  return ss.str();
}
inline Status write_file(const std::filesystem::path& p, std::string_view content) {
  // Opening with trunc empties the file at once, so a later write failure does not bring the old
  // content back.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) return make_error(std::strerror(errno));
  out.write(content.data(), content.size());
  // Closing flushes the buffer, so the check below also catches errors that first show up then.
  out.close();
  if (!out) return make_error(std::strerror(errno));
  return ok_status();
}
inline Status create_dirs(const std::filesystem::path& p) {
  // A folder that already exists is no error.
  std::error_code ec; std::filesystem::create_directories(p, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}
}
