// The modules that contribute rows to the command table.
//
// A module of commands defines `register_<module>_commands` in its own source
// file, adding one row per command (see lib/command_table.h), and is listed
// once in `register_all_commands` (command_rows.cpp).
#pragma once

#include "lib/command_table.h"
#include "lib/dispatcher.h"

namespace penlore {

// The shell's own rows: app_ready, runtime info, file watcher, placeholders.
void register_shell_commands(CommandTable& table);
// The window's unsaved edits kept for the next start (unsaved_edits.cpp).
void register_unsaved_edit_commands(CommandTable& table);
// Sync and crash logs.
void register_log_commands(CommandTable& table);
// Folder listings: list_files, list_files_page (listing.cpp).
void register_listing_commands(CommandTable& table);
// Statistics and sync status: get_stats, get_status (stats.cpp).
void register_stats_commands(CommandTable& table);
// Recent activity and the review item (activity.cpp).
void register_activity_commands(CommandTable& table);
// Note, clip and plan changes and pasted attachments.
void register_note_commands(CommandTable& table);

// Search: search_all, recent_conversations, fuzzy_search_files, reindex.
void register_search_commands(CommandTable& table);
// sync_external_plans.
void register_plan_import_commands(CommandTable& table);
// sync_to_git.
void register_manual_sync_commands(CommandTable& table);
// read_file, read_file_base64, resolve_sync_path.
void register_file_read_commands(CommandTable& table);
// find_moved_file (moved_file.cpp).
void register_moved_file_commands(CommandTable& table);
// File import (import_files.cpp) and image saving (image_save.cpp).
void register_file_import_commands(CommandTable& table);
void register_image_save_commands(CommandTable& table);
// send_desktop_notification, print_current_window.
void register_notification_commands(CommandTable& table);

// get_branch, set_branch, set_remote, set_language (repo_settings.cpp).
void register_repo_settings_commands(CommandTable& table);
// get_ssh_public_key, scan_ssh_keys, generate_ssh_key.
void register_ssh_key_commands(CommandTable& table);
// test_remote_sync (remote_test.cpp).
void register_remote_test_commands(CommandTable& table);
// The Claude Code and Cursor integration commands (integration.cpp).
void register_integration_commands(CommandTable& table);
// get_cli_status, get_app_meta (cli_tool.cpp).
void register_cli_tool_commands(CommandTable& table);
// init_penlore (setup_wizard.cpp), sync_remote_init (remote_init_sync.cpp).
void register_setup_wizard_commands(CommandTable& table);
void register_remote_init_sync_commands(CommandTable& table);
// capture_conversations (capture_command.cpp).
void register_capture_commands(CommandTable& table);
// The desktop settings (settings_commands.cpp) and set_shortcuts
// (global_shortcut.cpp).
void register_settings_commands(CommandTable& table);
void register_shortcut_commands(CommandTable& table);

// The local editor (local_editor.cpp) and the external files page
// (external_files.cpp).
void register_local_editor_commands(CommandTable& table);
void register_external_file_commands(CommandTable& table);
// set_favorite, get_favorite_status, list_favorites, read_favorite_content
// (favorites.cpp).
void register_favorite_commands(CommandTable& table);
// save_clipboard_now, get_clipboard_status, start_clipboard_watch,
// stop_clipboard_watch (clipboard_watch.cpp).
void register_clipboard_commands(CommandTable& table);

// Every module above, in one table.
void register_all_commands(CommandTable& table);

// The application's table, built once on first use.
const CommandTable& command_table();

// dispatch_command and invoke_command (lib/dispatcher.h) against the
// application's table.
bool dispatch_command(CommandRequest request, CommandReply reply);
void invoke_command(CommandRequest request, CommandReply reply);

}  // namespace penlore
