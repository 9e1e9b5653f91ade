/*
 * Switches the assistant integrations on and off by writing and deleting files located from the
 * home folder. Both setups and both skill refreshes run through write_integration, which takes the
 * assistant and a callable for its main file; a refresh passes one that does nothing. The Status
 * that comes back is then turned into the command's answer text. Removal and the status checks
 * need no data directory, and nothing is remembered between calls: the files themselves are the
 * state.
 */
#include "commands/ai/integration.h"

#include <unistd.h>

#include "commands/command_rows.h"
#include "commands/sync/repo_settings.h"
#include "inject/assistant_paths.h"
#include "inject/claude_md.h"
#include "inject/cursor_rule.h"
#include "inject/language.h"
#include "inject/marked_block.h"
#include "inject/save_skill.h"
#include "inject/session_log_skill.h"
#include "storage/files/files.h"
#include "utils/home.h"
#include "utils/regular_file.h"
#include "utils/text_file.h"
#include "utils/unicode.h"

namespace fs = std::filesystem;

namespace penlore {
namespace {

enum class Assistant { claude, cursor };

// Returns a reference into `paths`, so that object must outlive the result; write_integration
// holds it in a local until install_skills has returned.
const fs::path& skills_dir(const AssistantPaths& paths, Assistant assistant) {
  return assistant == Assistant::claude ? paths.claude_skills : paths.cursor_skills;
}

// The language first, then the assistant's files; `write_main_file` is the
// block or the rule (nothing for a skills refresh).
template <typename WriteMainFile>
Status write_integration(const fs::path& root, const std::string& lang, Assistant assistant,
                         WriteMainFile&& write_main_file) {
  // Resolved before anything is written: without a home folder the call ends here and the stored
  // language is left as it was.
  auto home = required_home_dir();
  if (!home) return home.err();
  if (auto stored = set_config_language(root, lang); !stored) return stored;
  const AssistantPaths paths = assistant_paths(*home);
  // Worked out once and handed to both writers, so the main file and the session-log skill name
  // the same directory and follow the same language choice.
  const std::string dir_text = data_dir_text(root);
  const bool chinese = is_chinese_lang(lang);
  if (auto written = write_main_file(paths, dir_text, chinese); !written) return written;
  return install_skills(skills_dir(paths, assistant), dir_text, chinese);
}

// Has the parameters of the setup lambdas so write_integration can call it the same way; its
// success lets the skills step run.
Status no_main_file(const AssistantPaths&, const std::string&, bool) { return ok_status(); }

// An error passes through unchanged; `text` is used on success only.
Result<std::string> text_when_ok(const Status& status, const char* text) {
  if (!status) return status.err();
  return std::string(text);
}

}  // namespace

std::string data_dir_text(const fs::path& root) { return lossy_utf8(root.native()); }

Status install_skills(const fs::path& skills_dir, std::string_view sync_dir_text, bool chinese) {
  if (auto saved = install_save_skill(skills_dir); !saved) return saved;
  return write_session_log_skill(skills_dir / kSessionLogSkillFolder, sync_dir_text, chinese);
}

Result<std::string> setup_claude_integration(const fs::path& root, const std::string& lang) {
  return text_when_ok(
      write_integration(root, lang, Assistant::claude,
                        [](const AssistantPaths& paths, const std::string& dir_text, bool chinese) {
                          return install_claude_md_block(paths.claude_md, dir_text, chinese);
                        }),
      "enabled");
}

Result<std::string> setup_cursor_integration(const fs::path& root, const std::string& lang) {
  return text_when_ok(
      write_integration(root, lang, Assistant::cursor,
                        [](const AssistantPaths& paths, const std::string& dir_text, bool chinese) {
                          return write_cursor_rule(paths.cursor_rule, dir_text, chinese);
                        }),
      "enabled");
}

Result<std::string> update_claude_skills(const fs::path& root, const std::string& lang) {
  return text_when_ok(write_integration(root, lang, Assistant::claude, no_main_file), "updated");
}

Result<std::string> update_cursor_skills(const fs::path& root, const std::string& lang) {
  return text_when_ok(write_integration(root, lang, Assistant::cursor, no_main_file), "updated");
}

Result<std::string> remove_claude_integration() {
  auto home = required_home_dir();
  if (!home) return home.err();
  const fs::path claude_md = assistant_paths(*home).claude_md;
  // A failure here returns before the file can be deleted below.
  if (auto removed = remove_claude_md_block(claude_md); !removed) return removed.err();
  std::error_code ec;
  // The error_code overload does not throw; if the check itself fails, the file counts as absent
  // and the clean-up is skipped.
  if (fs::exists(claude_md, ec)) {
    auto rest = read_small_text_file(claude_md, kInstructionFileLimit);
    // Both conditions matter: a file that could not be read is kept, since its remaining text is
    // unknown. The result of unlink is ignored, so the answer is still "disabled" when an empty
    // file stays behind.
    if (rest && trim(*rest).empty()) (void)::unlink(claude_md.c_str());
  }
  return std::string("disabled");
}

Result<std::string> remove_cursor_integration() {
  auto home = required_home_dir();
  if (!home) return home.err();
  const AssistantPaths paths = assistant_paths(*home);
  // The rule file goes first because get_cursor_integration_status looks at nothing else: if its
  // removal fails, the skills are still in place and the integration still reads as on.
  if (auto removed = remove_file_if_exists(paths.cursor_rule); !removed) return removed.err();
  for (std::string_view folder : {kSaveSkillFolder, kSessionLogSkillFolder}) {
    const fs::path skill = paths.cursor_skills / folder;
    // Best effort: what cannot be removed, or is the user's, stays.
    (void)::unlink((skill / kSkillFileName).c_str());
    (void)::rmdir(skill.c_str());
  }
  return std::string("disabled");
}

// A missing file answers false, while one that exists but cannot be read answers an error, so the
// caller can tell "off" from "unknown". Only the start marker is searched for.
Result<bool> get_claude_integration_status() {
  auto home = required_home_dir();
  if (!home) return home.err();
  const fs::path claude_md = assistant_paths(*home).claude_md;
  std::error_code ec;
  if (!fs::exists(claude_md, ec)) return false;
  auto text = read_small_text_file(claude_md, kInstructionFileLimit);
  if (!text) return text.err();
  return text->find(kBlockStartMarker) != std::string::npos;
}

bool get_cursor_integration_status() {
  auto home = required_home_dir();
  if (!home) return false;
  return entry_exists(assistant_paths(*home).cursor_rule);
}

// The arguments of each row follow the order of its function's parameters: the injected data path
// fills `root` and "lang" fills the language. The remove and status rows take none.
void register_integration_commands(CommandTable& table) {
  table.add({
      quick_command("setup_claude_integration", setup_claude_integration, injected_data_path(),
                    arg<std::string>("lang")),
      quick_command("setup_cursor_integration", setup_cursor_integration, injected_data_path(),
                    arg<std::string>("lang")),
      quick_command("update_claude_skills", update_claude_skills, injected_data_path(),
                    arg<std::string>("lang")),
      quick_command("update_cursor_skills", update_cursor_skills, injected_data_path(),
                    arg<std::string>("lang")),
      quick_command("remove_claude_integration", remove_claude_integration),
      quick_command("remove_cursor_integration", remove_cursor_integration),
      quick_command("get_claude_integration_status", get_claude_integration_status),
      quick_command("get_cursor_integration_status", get_cursor_integration_status),
  });
}

}  // namespace penlore
