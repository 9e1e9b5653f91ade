/*
 * Creates files that must not exist yet and picks a numbered name when the wanted one is taken.
 * write_new_file builds one candidate after another and hands it to create_new_file, whose
 * exclusive open decides whether the name is free. fill_new_file then writes the content and
 * removes the file on failure.
 */
#include "storage/files/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "storage/files/files.h"
#include "utils/text_file.h"

namespace penlore {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumber = 999;

// The candidate for `number` (0: the name itself). The number goes before
// the last "." unless that "." starts the name.
std::string numbered_name(std::string_view name, int number) {
  if (number == 0) return std::string(name);
  const size_t dot = name.rfind('.');
  // "a.tar.gz" with 2 gives "a.tar-2.gz"; ".env" and "README" have no stem before a dot and give
  // ".env-2" and "README-2".
  if (dot == std::string_view::npos || dot == 0) return fmt::format("{}-{}", name, number);
  return fmt::format("{}-{}.{}", name.substr(0, dot), number, name.substr(dot + 1));
}

}  // namespace

Status fill_new_file(int dir, const char* name, UniqueFd fd, std::string_view content) {
  Status written = write_all(fd.get(), content);
  // A close can report a write error that came late, so it counts as a failure, but it does not
  // replace an earlier write error.
  if (fd.close() != 0 && written) written = make_error(os_error_text(errno));
  if (!written) ::unlinkat(dir, name, 0);
  return written;
}

Result<bool> create_new_file(const fs::path& path, std::string_view content) {
  // O_EXCL never follows a link at the path; O_NOFOLLOW says so again.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (errno == EEXIST) return false;
    return make_error(os_error_text(errno));
  }
  if (Status written = fill_new_file(AT_FDCWD, path.c_str(), std::move(fd), content); !written) {
    return written.err();
  }
  return true;
}

Result<std::string> write_new_file(const fs::path& dir, std::string_view name, std::string_view content,
                                   NameChoice choice) {
  if (auto created = create_dirs(dir); !created) return created.err();
  for (int number = choice == NameChoice::name_first ? 0 : 1; number <= kMaxNumber; ++number) {
    std::string candidate = numbered_name(name, number);
    auto created = create_new_file(dir / candidate, content);
    // Only a taken name leads to the next number; any other error ends the search.
    if (!created) return created.err();
    if (*created) return candidate;
  }
  return make_error(fmt::format("No free file name for {}", name));
}

}  // namespace penlore
