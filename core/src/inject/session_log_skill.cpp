/*
 * Picks the skill text by language, fills in the data directory and writes the result as the skill
 * folder's one text file.
 */
#include "inject/session_log_skill.h"

#include "inject/texts.h"
#include "storage/files/files.h"
#include "utils/text_file.h"

namespace penlore {

std::string build_session_log_skill(std::string_view sync_dir, bool chinese) {
  using namespace inject_texts;
  return fill_sync_dir(chinese ? kSessionLogSkillZh : kSessionLogSkillEn, sync_dir) + "\n";
}

// `skill_dir` is the skill's own folder, not the parent that holds all skills as in
// install_save_skill.
Status write_session_log_skill(const std::filesystem::path& skill_dir, std::string_view sync_dir,
                               bool chinese) {
  if (auto made = create_dirs(skill_dir); !made) return made;
  return write_whole_file(skill_dir / kSkillFileName,
                          build_session_log_skill(sync_dir, chinese));
}

}  // namespace penlore
