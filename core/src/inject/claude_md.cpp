/*
 * Keeps one marked instruction block in a text file that also holds the user's own words.
 * Installing reads the file, cuts the old block, appends a fresh one and writes the whole text
 * back; removing does the same without the append. A failed read returns before the write.
 */
#include "inject/claude_md.h"

#include "inject/marked_block.h"
#include "inject/texts.h"
#include "storage/files/files.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"

namespace penlore {
namespace {

namespace fs = std::filesystem;

// Gives false on a metadata error too, where the overload without `ec` would throw.
bool exists_no_throw(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

std::string build_claude_md_block(std::string_view sync_dir, bool chinese) {
  return inject_texts::fill_sync_dir(
      chinese ? inject_texts::kClaudeMdBlockZh : inject_texts::kClaudeMdBlockEn, sync_dir);
}

Status install_claude_md_block(const fs::path& claude_md, std::string_view sync_dir,
                               bool chinese) {
  std::string existing;
  if (exists_no_throw(claude_md)) {
    // A file that exists but cannot be read must stop here: going on with an empty `existing`
    // would replace the user's text with the block alone.
    auto read = read_small_text_file(claude_md, kInstructionFileLimit);
    if (!read) return read.err();
    existing = std::move(read).value();
  }
  // Removing first makes a repeated install stable: "Hi\n" becomes "Hi", a blank line and the
  // block; the next run cuts back to "Hi" and gives the same text.
  const std::string content = append_marked_block(remove_marked_block(existing),
                                                  build_claude_md_block(sync_dir, chinese));

  if (claude_md.has_parent_path()) {
    if (auto made = create_dirs(claude_md.parent_path()); !made) return made;
  }
  return write_whole_file(claude_md, content);
}

Status remove_claude_md_block(const fs::path& claude_md) {
  if (!exists_no_throw(claude_md)) return ok_status();
  auto read = read_small_text_file(claude_md, kInstructionFileLimit);
  if (!read) return read.err();
  // A file that held just the block ends up empty, not deleted.
  return write_whole_file(claude_md, remove_marked_block(read.value()));
}

}  // namespace penlore
