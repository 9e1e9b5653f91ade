/*
 * Builds Cursor's rule text from a fixed header and a filled-in body, writes it over the old file,
 * and can delete a single file again.
 */
#include "inject/cursor_rule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "inject/marked_block.h"
#include "inject/texts.h"
#include "storage/files/files.h"
#include "utils/text_file.h"

namespace penlore {

std::string build_cursor_rule(std::string_view sync_dir, bool chinese) {
  using namespace inject_texts;
  // The body already carries both markers; the join adds just the blank line between the header's
  // closing `---` and the start marker.
  return append_marked_block(chinese ? kCursorRuleHeaderZh : kCursorRuleHeaderEn,
                             fill_sync_dir(chinese ? kCursorRuleBodyZh : kCursorRuleBodyEn,
                                           sync_dir));
}

Status write_cursor_rule(const std::filesystem::path& rule_file, std::string_view sync_dir,
                         bool chinese) {
  if (rule_file.has_parent_path()) {
    if (auto made = create_dirs(rule_file.parent_path()); !made) return made;
  }
  return write_whole_file(rule_file, build_cursor_rule(sync_dir, chinese));
}

Status remove_file_if_exists(const std::filesystem::path& path) {
  struct stat info;
  // stat follows links, so a dangling symlink counts as nothing to delete, while unlink on a
  // working link removes the link and leaves its target.
  if (::stat(path.c_str(), &info) != 0) return ok_status();
  // unlink, not remove: a folder at this path is an error, never deleted.
  if (::unlink(path.c_str()) != 0) return make_error(os_error_text(errno));
  return ok_status();
}

}  // namespace penlore
