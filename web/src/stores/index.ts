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
export { syncProgressText } from "./sync-progress";
export { listenToSyncConflicts, useSyncConflictsStore, type SyncConflictsState } from "./sync-conflicts-store";
export { runtimeInfo } from "./runtime";
export * from "./storage";
export { useKeptEditsStore, type KeptEditEntry, type KeptEditsState } from "./kept-edits-store";
