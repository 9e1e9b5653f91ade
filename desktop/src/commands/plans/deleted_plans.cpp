/*
 * Recording a plan hashes its bytes, reads the whole stored set, adds the digest and rewrites the
 * file from the set, so the lines come out sorted and without repeats. Since only content is kept,
 * a renamed plan still matches, while one changed by a single byte does not.
 */
#include "commands/plans/deleted_plans.h"

#include <fmt/format.h>
#include <string_view>

#include "storage/files/data_file_read.h"
#include "storage/files/data_layout.h"
#include "utils/sha256.h"
#include "utils/text_file.h"
#include "utils/window_text.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

fs::path digests_path(const fs::path& root) {
  return metadata_path(root, MetadataFile::deleted_plans);
}

bool is_digest(std::string_view line) {
  return line.size() == 64 && line.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::set<std::string> read_deleted_plan_digests(const fs::path& root) {
  std::set<std::string> digests;
  auto read = DataFileReader(root).read(digests_path(root));
  if (!read || read->over_limit) return digests;
  std::string_view rest = read->bytes;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A line of another form, such as 64 digits followed by '\r', is skipped, and the next rewrite
    // leaves it out.
    if (is_digest(line)) digests.emplace(line);
    // A last line without a newline must end the loop here: npos + 1 wraps to 0 and would yield
    // the same text forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return digests;
}

Status record_deleted_plan(const fs::path& root, const fs::path& plan) {
  auto read = DataFileReader(root).read(plan);
  if (!read)
    return make_error(fmt::format(window_text("Could not read the plan: {}"), read.error()));
  if (read->over_limit) {
    return make_error(fmt::format(window_text("Could not read the plan: {}"),
                                  file_too_large_message(read->size, kDataFileLimit)));
  }
  const std::string digest = sha256_hex(read->bytes);
  std::set<std::string> digests = read_deleted_plan_digests(root);
  if (!digests.insert(digest).second) return ok_status();
  std::string text;
  text.reserve(digests.size() * 65);
  for (const std::string& d : digests) text.append(d).push_back('\n');
  // A failure to create the folder is not checked here; it surfaces as the write error below.
  std::error_code ec;
  fs::create_directories(digests_path(root).parent_path(), ec);
  auto written = write_file_atomically(digests_path(root), text, 0600);
  if (!written)
    return make_error(
        fmt::format(window_text("Could not record the deleted plan: {}"), written.error()));
  return ok_status();
}

}  // namespace penlore
