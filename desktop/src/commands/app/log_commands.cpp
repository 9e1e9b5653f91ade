/*
 * Adds four log commands to the command table, two that get logs and two that clear them, and
 * defines LogFile's JSON form.
 */
#include "commands/app/log_commands.h"

#include "commands/command_rows.h"
#include "lib/json.h"

namespace penlore {

PENLORE_JSON_RECORD(LogFile, filename, content)

void register_log_commands(CommandTable& table) {
  table.add({
      quick_command("get_sync_logs", get_sync_logs),
      quick_command("clear_sync_logs", clear_sync_logs),
      quick_command("get_crash_logs", get_crash_logs),
      quick_command("clear_crash_logs", clear_crash_logs),
  });
}

}  // namespace penlore
