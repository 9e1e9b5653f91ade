/*
 * Writes the fixed save skill into its own subfolder of a skills folder; the text takes no data
 * directory or language.
 */
#include "inject/save_skill.h"

#include "inject/session_log_skill.h"
#include "inject/texts.h"
#include "storage/files/files.h"
#include "utils/text_file.h"

namespace penlore {

// The literal stops right after its last sentence, so the closing line break is added here.
std::string build_save_skill() { return std::string(inject_texts::kSaveSkill) + "\n"; }

Status install_save_skill(const std::filesystem::path& skills_dir) {
  const std::filesystem::path folder = skills_dir / kSaveSkillFolder;
  if (auto made = create_dirs(folder); !made) return made;
  return write_whole_file(folder / kSkillFileName, build_save_skill());
}

}  // namespace penlore
