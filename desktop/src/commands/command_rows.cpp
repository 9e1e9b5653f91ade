/*
 * Gathers the rows of the command modules into one table and answers requests from it. The first
 * call of command_table runs the whole list of registrations, and later calls return the same
 * table. The two functions at the end pass a request and its reply on to the overloads that take a
 * table, so callers need not hold one.
 */
#include "commands/command_rows.h"

namespace penlore {

void register_all_commands(CommandTable& table) {
  register_shell_commands(table);
  register_unsaved_edit_commands(table);
  register_log_commands(table);
  register_listing_commands(table);
  register_stats_commands(table);
  register_activity_commands(table);
  register_note_commands(table);
  register_search_commands(table);
  register_plan_import_commands(table);
  register_manual_sync_commands(table);
  register_file_read_commands(table);
  register_moved_file_commands(table);
  register_file_import_commands(table);
  register_image_save_commands(table);
  register_notification_commands(table);
  register_repo_settings_commands(table);
  register_ssh_key_commands(table);
  register_remote_test_commands(table);
  register_integration_commands(table);
  register_cli_tool_commands(table);
  register_setup_wizard_commands(table);
  register_remote_init_sync_commands(table);
  register_capture_commands(table);
  register_settings_commands(table);
  register_shortcut_commands(table);
  register_local_editor_commands(table);
  register_external_file_commands(table);
  register_favorite_commands(table);
  register_clipboard_commands(table);
}

const CommandTable& command_table() {
  // The initialiser of a local static runs once even when threads race for the first call. The
  // table is never deleted, so references to it stay valid while other statics are destroyed at
  // exit.
  static const CommandTable* table = [] {
    auto* t = new CommandTable();
    register_all_commands(*t);
    return t;
  }();
  return *table;
}

bool dispatch_command(CommandRequest request, CommandReply reply) {
  return dispatch_command(command_table(), std::move(request), std::move(reply));
}

void invoke_command(CommandRequest request, CommandReply reply) {
  invoke_command(command_table(), std::move(request), std::move(reply));
}

}  // namespace penlore
