// The desktop side's commands and events as the pages see them: one row per
// command name with its camelCase arguments and its JSON result, so that
// `invoke` and `listen` are checked by the compiler. Field names of the result
// records are the desktop side's (snake_case where it writes them so).

// --- Result records

export interface LogFile {
  filename: string;
  content: string;
}

export type SshKeySource = "ssh_config" | "default_name" | "generated";

export interface SshKeyCandidate {
  path: string;
  public_key: string;
  source: SshKeySource;
  recommended: boolean;
  reason: string;
  encrypted: boolean;
}

export interface RuntimeInfo {
  family: string;
  os: string;
}

export const PAGE_IDS = [
  "dashboard",
  "search",
  "ai-records",
  "notes",
  "clipboard",
  "favorites",
  "imports",
  "claude-config",
  "editor-home",
  "external-files",
  "kept-edits",
  "settings",
] as const;
export type PageId = (typeof PAGE_IDS)[number];

export const AI_RECORDS_TABS = ["conversations", "plans"] as const;
export type AiRecordsTab = (typeof AI_RECORDS_TABS)[number];

export interface NotificationNavigateTarget {
  page: PageId;
  aiRecordsTab?: AiRecordsTab;
  openPath?: string;
  focus?: boolean;
}

export interface SyncEndPayload {
  ok: boolean;
  message: string;
}

/** How far a long step of the running sync is: `done` of `total` (never 0). */
export interface SyncProgressPayload {
  stage: "receiving" | "writing" | "sending";
  done: number;
  total: number;
}

export interface FilesChangedPayload {
  folder: string;
}

/** What a sync kept beside the remote's changes, until the user dismisses the notice. */
export interface SyncConflictEntry {
  /** Repository-relative path of the conflict copy or the kept note. */
  path: string;
  /** As the lists title the file. */
  title: string;
  /**
   * A copy of this machine's version, a copy of another machine's version, a note kept
   * after an edit on one machine and a deletion on the other, or a file that a rename on
   * each machine left at two names.
   */
  kind: "copy" | "other_copy" | "kept_edited_here" | "kept_deleted_here" | "duplicate";
  /** A copy's original; a duplicate's other name. */
  original: string | null;
}

export const SOURCE_TYPES = ["conversation", "note", "clip", "plan", "config", "import"] as const;
export type SourceType = (typeof SOURCE_TYPES)[number];

export interface NoteEntry {
  name: string;
  path: string;
  source_type: string;
  modified: string;
  size: number;
  preview: string;
  modifiedTs: number;
  preview_image?: string;
  /** Tells one file at `preview_image` from the next: its modification time and size. */
  preview_image_version?: string;
  title?: string;
  model?: string;
  messages?: string;
}

export interface NotePage {
  entries: NoteEntry[];
  total: number;
  offset: number;
  limit: number;
  has_more: boolean;
}

/** An unsaved edit that an earlier run kept. */
export interface KeptEdit {
  /** Repository-relative, or absolute for a file outside the repository. */
  file_path: string;
  absolute_path: string;
  /** Both empty for an edit set aside. */
  content: string;
  start_content: string;
  /** An edit too large for the editor: the name of the file beside the store that holds its text, and its path in the data folder. */
  set_aside: string | null;
  set_aside_path: string | null;
  /** The size of the edit's text in bytes. */
  size: number;
  /** The file holds this very text now: it was saved after all. */
  saved: boolean;
  /** Saved as a new note, the edit goes beside its file; else in Docs. */
  new_note_beside: boolean;
}

/**
 * What was wrong with the store of kept edits or an edit in it, and what was
 * done about it. Files are named from the data folder.
 * - `link_replaced`: a link at the store's name (`file`) led to `target`, left as it is; the store is a file of its own now.
 * - `link_removed`: the link at `file` led to `target`, which cannot be read as a store (`reason`); the link was removed.
 * - `moved_aside`: the store `file` cannot be read (`reason`) and was moved to `aside`; `texts` names the folder of the
 *   set-aside texts when it holds some.
 * - `edits_set_aside`: `set_aside` edits of `file` cannot be read (`detail`) and were written, as they were, to `aside`;
 *   `kept` edits were read.
 * - `text_unreadable`: the text of the edit of `edit`, kept in `file`, cannot be read (`detail`).
 */
export interface KeptEditsNotice {
  kind: "link_replaced" | "link_removed" | "moved_aside" | "edits_set_aside" | "text_unreadable";
  file: string;
  target: string;
  aside: string;
  /** Why a store cannot be read; `unreadable` and `too_large` with the system's words in `detail`. */
  reason: "" | "unreadable" | "too_large" | "empty" | "cut_short" | "not_json" | "no_edit_list";
  detail: string;
  kept: number;
  set_aside: number;
  texts: string;
  edit: string;
}

/** The kept edits, and what was wrong with their store and was done about it (for the user). */
export interface KeptEdits {
  edits: KeptEdit[];
  notices: KeptEditsNotice[];
}

/** One unsaved edit as the page hands it to the store. */
export interface UnsavedEditRecord {
  filePath: string;
  content: string;
  startContent: string;
  /** The kept edit's text is in this set-aside file instead. */
  setAside?: string;
}

export interface NoteResult {
  success: boolean;
  path: string;
  message: string;
}

export interface PastedAttachment {
  path: string;
  markdown: string;
  message: string;
}

export type ImportCategory = "Markdown" | "Image" | "Document" | "Code" | "Other";

export interface ImportedFile {
  original_name: string;
  dest_path: string;
  category: ImportCategory | string;
  size: number;
}

export interface ImportResult {
  success: boolean;
  imported: ImportedFile[];
  errors: string[];
}

/** Files dropped on the window: local paths, and one text per dropped item that is not one. */
export interface DroppedFiles {
  paths: string[];
  errors: string[];
}

export interface PlanSyncResult {
  copied: number;
  duplicates_skipped: number;
  duplicates_removed: number;
}

export interface SearchResult {
  source_type: SourceType | string;
  title: string;
  file_path: string;
  snippet: string;
  date: string;
}

export interface Stats {
  conversations: number;
  manuals: number;
  scratch_notes: number;
  clips: number;
  plans: number;
  tracked_files: number;
  total_size_kb: number;
  repository_size_kb: number;
}

export interface SyncStatus {
  initialized: boolean;
  sync_dir: string;
  git_remote: string;
  git_branch: string;
  unpushed: number;
  behind: number;
  last_commit_id: string;
  last_commit_msg: string;
  last_commit_time: string;
  checked_at: string;
  /** A remote is set and a sync has reached it. */
  remote_synced: boolean;
}

export type RecentCategory = "conversation" | "scratch" | "manual" | "clip" | "plan";

export interface RecentItem {
  name: string;
  path: string;
  category: RecentCategory | string;
  modified: string;
  modified_ts: number;
}

export interface ClipboardWatchStatus {
  watching: boolean;
  clips_count: number;
  clips_dir: string;
}

export interface ClipSaveResult {
  saved: boolean;
  path: string;
  preview: string;
  timestamp: string;
}

export interface FavoriteItem {
  target_id: string;
  title: string;
  source_type: string;
  favorited_at: string;
  modified: string;
  preview: string;
  exists: boolean;
  is_external: boolean;
  rel_path: string | null;
  absolute_path: string | null;
}

export interface FavoriteContent {
  target_id: string;
  title: string;
  content: string;
  source_type: string;
  exists: boolean;
  rel_path: string | null;
  absolute_path: string | null;
}

export interface ExternalFileEntry {
  file_path: string;
  file_name: string;
  parent_dir: string;
  exists: boolean;
  last_opened_at: string;
  last_modified_at?: string;
}

export interface ExternalFileContent {
  entry: ExternalFileEntry;
  content: string;
}

export interface ExternalFileSaved {
  entry: ExternalFileEntry;
  message: string;
}

export interface ExternalOpenTarget {
  kind: "sync" | "editor" | "external-file" | "unsupported";
  page: string | null;
  root: string | null;
  rel_path: string | null;
  file_path: string;
}

export type EditorRoot = "claude" | "cursor" | "codex" | "anonymous";

export interface EditorDataRoots {
  claude_path: string;
  claude_exists: boolean;
  cursor_path: string;
  cursor_exists: boolean;
  codex_path: string;
  codex_exists: boolean;
  anonymous_path: string;
  anonymous_exists: boolean;
}

export interface EditorDirEntry {
  name: string;
  rel_path: string;
  is_dir: boolean;
}

export interface EditorFileResult {
  success: boolean;
  rel_path: string;
  message: string;
}

export type Editor = "claude" | "cursor" | "codex";

export interface InitRequest {
  lang: string;
  git_url: string;
  ssh_key_path: string | null;
  access_token: string | null;
  editors: Editor[];
}

export interface StepResult {
  name: string;
  ok: boolean;
  message: string;
}

export interface InitResult {
  success: boolean;
  steps: StepResult[];
  ssh_public_key: string | null;
  deploy_keys_url: string | null;
  needs_remote_sync: boolean;
}

export interface SetupProgress {
  step: string;
  status: "running" | "ok" | "error";
  message: string;
}

export interface SshKeySuggestion {
  candidates: SshKeyCandidate[];
  recommended_key_path: string | null;
  deploy_keys_url: string | null;
}

export interface KeyboardShortcuts {
  global_search: string;
  app_search: string;
  quick_note: string;
  find_in_document: string;
  edit_selected: string;
  delete_selected: string;
}

export type ProxyMode = "system" | "none" | "custom";

export interface DesktopSettings {
  autostart: boolean;
  clipboard_autostart: boolean;
  control_copy_paste: boolean;
  proxy_mode: ProxyMode;
  proxy_url: string;
  shortcuts: KeyboardShortcuts;
  import_file_size_limit_kb: number;
}

export interface AppMeta {
  version: string;
  release_time: string;
  requires_cli: boolean;
  recommended_cli_version: string;
  /** An update endpoint and key are built in; the settings page hides its update area otherwise. */
  updates_configured: boolean;
}

export interface CliStatus {
  installed: boolean;
  path: string;
  version: string;
  recommended_version: string;
  version_matches: boolean;
}

/** What the self-updater's check reports when a newer release exists. */
export interface UpdateInfo {
  /** Names the found update for `download_and_install`. */
  rid: number;
  version: string;
  notes: string | null;
  pub_date: string | null;
}

/** The messages of the update download's progress channel. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// --- Commands: name -> [arguments, result]

type NoArgs = Record<string, never>;
type EditorPath = { root: EditorRoot; rel: string };
type FavoriteTarget = { relPath: string | null; absolutePath: string | null };

export interface CommandMap {
  // Git synchronisation
  get_sync_logs: [NoArgs, LogFile[]];
  clear_sync_logs: [NoArgs, string];

  // Shell
  app_ready: [NoArgs, string[]];
  get_runtime_info: [NoArgs, RuntimeInfo];
  send_desktop_notification: [
    { title: string; body: string | null; target: NotificationNavigateTarget | null },
    null,
  ];
  print_current_window: [NoArgs, null];
  /** The window's unsaved edits, kept for the next start (none removes them). */
  keep_unsaved_edits: [{ edits: UnsavedEditRecord[] }, KeptEditsNotice[]];
  kept_unsaved_edits: [{ largest: number }, KeptEdits];
  open_set_aside_edit: [{ name: string }, null];
  save_set_aside_edit: [{ name: string; filePath: string }, NoteResult];
  drop_set_aside_edit: [{ name: string }, null];

  // Notes, imports, lists and search
  read_file: [{ filePath: string }, string];
  find_moved_file: [{ filePath: string; content: string }, string | null];
  read_file_base64: [{ filePath: string }, string];
  resolve_sync_path: [{ relPath: string }, string];
  list_files_page: [
    { folder: string; offset?: number; limit?: number; clipKind?: "all" | "text" | "image" },
    NotePage,
  ];
  list_files: [{ folder: string }, NoteEntry[]];
  create_note: [{ content: string }, NoteResult];
  create_manual: [{ title: string; content: string; append: boolean }, NoteResult];
  update_note: [{ filePath: string; content: string }, NoteResult];
  /** Writes an edit whose file is gone: at its path again, or with `asNew` as a new note beside it (or in Docs, where it cannot go beside it). */
  restore_note: [{ filePath: string; content: string; asNew?: boolean }, NoteResult];
  delete_note: [{ filePath: string }, NoteResult];
  delete_clip: [{ filePath: string }, NoteResult];
  delete_clips: [{ filePaths: string[] }, NoteResult];
  delete_plan: [{ filePath: string; deleteSource: boolean }, NoteResult];
  save_pasted_attachment: [
    { base64Data: string; mimeType: string; fileName: string | null },
    PastedAttachment,
  ];
  import_files: [{ paths: string[] }, ImportResult];
  sync_external_plans: [NoArgs, PlanSyncResult];
  search_all: [{ query: string; typeFilter: string | null; limit: number | null }, SearchResult[]];
  fuzzy_search_files: [{ query: string; limit: number | null }, SearchResult[]];
  sync_to_git: [NoArgs, string];
  get_sync_conflicts: [NoArgs, SyncConflictEntry[]];
  dismiss_sync_conflicts: [NoArgs, string];
  get_stats: [NoArgs, Stats];
  get_status: [NoArgs, SyncStatus];
  get_recent_activity: [NoArgs, RecentItem[]];
  get_review_item: [NoArgs, RecentItem | null];

  // Clipboard, favorites, external files and local editor
  get_clipboard_status: [NoArgs, ClipboardWatchStatus];
  start_clipboard_watch: [NoArgs, string];
  stop_clipboard_watch: [NoArgs, string];
  save_clipboard_now: [{ content: string }, ClipSaveResult];
  copy_clip_image: [{ filePath: string }, null];
  get_favorite_status: [FavoriteTarget, boolean];
  set_favorite: [
    FavoriteTarget & { title: string | null; sourceType: string | null; favorited: boolean },
    boolean,
  ];
  list_favorites: [NoArgs, FavoriteItem[]];
  read_favorite_content: [{ targetId: string }, FavoriteContent];
  list_external_files: [NoArgs, ExternalFileEntry[]];
  open_external_file: [{ filePath: string }, ExternalFileContent];
  save_external_file: [{ filePath: string; content: string }, ExternalFileSaved];
  remove_external_file: [{ filePath: string }, ExternalFileEntry[]];
  clear_external_files: [NoArgs, ExternalFileEntry[]];
  reveal_external_file_in_finder: [{ filePath: string }, null];
  classify_external_open_target: [{ filePath: string }, ExternalOpenTarget];
  get_editor_data_roots: [NoArgs, EditorDataRoots];
  list_editor_directory: [EditorPath, EditorDirEntry[]];
  read_editor_home_file: [EditorPath, string];
  resolve_editor_file_abs: [EditorPath, string];
  write_editor_file: [EditorPath & { content: string }, EditorFileResult];
  create_editor_file: [
    { root: EditorRoot; rel: string | null; initialContent: string | null },
    EditorFileResult,
  ];
  create_editor_directory: [EditorPath, EditorFileResult];
  delete_editor_file: [EditorPath, EditorFileResult];

  // Setup wizard, settings and integrations
  init_penlore: [{ request: InitRequest }, InitResult];
  scan_ssh_keys: [{ gitUrl: string }, SshKeySuggestion];
  generate_ssh_key: [{ gitUrl: string }, SshKeyCandidate];
  sync_remote_init: [NoArgs, null];
  get_settings: [NoArgs, DesktopSettings];
  set_language: [{ lang: string }, string];
  set_autostart: [{ enabled: boolean }, string];
  set_clipboard_autostart: [{ enabled: boolean }, string];
  set_control_copy_paste: [{ enabled: boolean }, string];
  set_import_file_size_limit_kb: [{ kb: number }, string];
  set_proxy: [{ mode: string; url: string }, string];
  set_shortcuts: [{ shortcuts: Record<string, string> }, string];
  get_branch: [NoArgs, string];
  set_branch: [{ name: string }, string];
  set_remote: [{ url: string; accessToken: string | null }, string];
  get_ssh_public_key: [NoArgs, string];
  test_remote_sync: [NoArgs, string];
  get_app_meta: [NoArgs, AppMeta];
  get_cli_status: [NoArgs, CliStatus];
  get_claude_integration_status: [NoArgs, boolean];
  get_cursor_integration_status: [NoArgs, boolean];
  setup_claude_integration: [{ lang: string }, string];
  setup_cursor_integration: [{ lang: string }, string];
  remove_claude_integration: [NoArgs, string];
  remove_cursor_integration: [NoArgs, string];
  update_claude_skills: [{ lang: string }, string];
  update_cursor_skills: [{ lang: string }, string];

  // The shell's own components
  "plugin:dialog|ask": [
    {
      message: string;
      title?: string;
      kind?: "info" | "warning" | "error";
      yesButtonLabel?: string;
      noButtonLabel?: string;
    },
    boolean,
  ];
  /** The index of the button pressed; null when the dialog was closed without one. */
  "plugin:dialog|choose": [
    {
      message: string;
      buttons: string[];
      title?: string;
      kind?: "info" | "warning" | "error";
      /** Return's answer, the harmless one (default: the last button). */
      defaultButton?: number;
    },
    number | null,
  ];
  /** A message with one button; answered once it is closed. */
  "plugin:dialog|message": [{ message: string; title?: string; kind?: "info" | "warning" | "error"; okLabel?: string }, unknown];
  "plugin:opener|open_url": [{ url: string }, null];
  "plugin:process|exit": [{ code?: number }, null];
  "plugin:process|restart": [NoArgs, null];
  "plugin:updater|check": [{ timeout: number; proxy?: string }, UpdateInfo | null];
  "plugin:updater|download_and_install": [{ rid: number; timeout: number; onEvent: string }, null];
  "plugin:log|log": [{ level: number; message: string; location?: string }, null];
  "plugin:notification|is_permission_granted": [NoArgs, boolean | null];
  "plugin:notification|register_listener": [{ event: string }, number];
  "plugin:clipboard-manager|read_text": [NoArgs, string];
  "plugin:clipboard-manager|write_text": [{ text: string }, null];
  "plugin:window|get_all_windows": [NoArgs, string[]];
  "plugin:window|show": [{ label: string }, null];
  "plugin:window|hide": [{ label: string }, null];
  "plugin:window|set_focus": [{ label: string }, null];
  "plugin:window|is_visible": [{ label: string }, boolean];
  "plugin:window|title": [{ label: string }, string];
  "plugin:window|internal_toggle_maximize": [{ label: string }, null];
  "plugin:event|listen": [{ event: string; target: { kind: "Any" } }, number];
  "plugin:event|unlisten": [{ event: string; eventId: number }, null];
  "plugin:event|emit": [{ event: string; payload: unknown }, null];
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K][0];
export type CommandResult<K extends CommandName> = CommandMap[K][1];

// --- Events: name -> payload

/**
 * The tray's clipboard item: "stop" once the tray has stopped the watcher;
 * "start" asks the window to start it (after the privacy notice when that
 * was never accepted).
 */
export interface TrayClipboardToggle {
  action: "start" | "stop";
}

export interface EventMap {
  "files-changed": FilesChangedPayload;
  "git-sync-start": null;
  "git-sync-end": SyncEndPayload;
  "git-sync-progress": SyncProgressPayload;
  "sync-conflicts": SyncConflictEntry[];
  "tray-toggle-clipboard": TrayClipboardToggle | null;
  "global-shortcut-search": null;
  "tray-clipboard-update": null;
  "clipboard-saved": ClipSaveResult;
  "favorites-changed": unknown;
  "setup-init-progress": SetupProgress;
  "system-open-file": { filePath: string } | string;
  "penlore-notification-navigate": unknown;
  "quick-paste-open-file": { filePath: string } | string;
  "quick-paste-open-page": { page: string };
  "quick-paste-show": unknown;
  // The start-up pass took in what changed while Penlore was not running,
  // after a search had answered from the index before it.
  "search-index-updated": null;
  // A program opened for the user ("Open in another program") ended with a failure.
  "opened-program-failed": { program: string; path: string; reason: string };
  // Sent to one window only: a reload its unsaved edits held back.
  "window-leave-requested": null;
  // Sent to the main window only: the tray's Quit, answered by "plugin:process|exit".
  "quit-requested": null;
  // Sent to the main window only: the session ends; keep the edits and exit at once.
  "session-ending": null;
  // Sent to the window under the pointer only.
  "window-file-drag-enter": null;
  "window-file-drag-leave": null;
  "window-file-drop": DroppedFiles;
}

export type EventName = keyof EventMap;
