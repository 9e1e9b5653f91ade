export {
  followThemeOnDocument,
  PANEL_KEYS,
  panelKey,
  SIDEBAR_KEY,
  THEME_KEY,
  useAppStore,
  type AppState,
  type NotesTab,
  type PanelKey,
  type Theme,
} from "./app-store";
export {
  CHECK_TIMEOUT_MS,
  DOWNLOAD_TIMEOUT_MS,
  type UpdateStatus,
} from "./update-flow";
export { listenToSyncEvents, onBackgroundSyncFailure, showSyncStateIn, syncStateShown, useSyncStore, type SyncState, type SyncStoreState } from "./sync-store";
export { syncProgressText, syncStageText, WAIT_STEP_SECONDS } from "./sync-progress";
export { listenToSyncConflicts, useSyncConflictsStore, type SyncConflictsState } from "./sync-conflicts-store";
export { runtimeInfo } from "./runtime";
export {
  createKeptEditsStore,
  KEEP_DELAY_MS,
  KEEP_RETRY_MS,
  useKeptEditsStore,
  type AskDiscard,
  type EditorDocument,
  type EditorText,
  type KeptEditEntry,
  type KeptEditsState,
  type UnkeptEdits,
} from "./kept-edits-store";
