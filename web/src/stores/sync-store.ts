import { create } from "zustand";
import { errorText, invoke, listen, type SyncEndPayload, type SyncStatus, type UnlistenFn } from "../bridge";
import { t } from "../i18n";
import { isLongMessage } from "./error-details";
import { followSyncProgress, type SyncProgressState } from "./sync-progress";

// The state of the manual and the background Git synchronisation, and the
// last repository status. Both paths share one state and one timer: scheduling
// a state change first cancels the one pending.

export type SyncState = "idle" | "syncing" | "success" | "failed";

export interface SyncStoreState {
  state: SyncState;
  message: string;
  /** How far a long step of the running sync is; null when it has told nothing yet. */
  progress: SyncProgressState | null;
  gitStatus: SyncStatus | null;
  isSyncing: boolean;
  isSuccess: boolean;
  isFailed: boolean;

  setSyncing: () => void;
  setSuccess: (message?: string) => void;
  setFailed: (message?: string) => void;
  reset: () => void;
  /** Closes an answer that stays until dismissed (a failure, or what a sync left out). */
  dismiss: () => void;
  setGitStatus: (status: SyncStatus) => void;
  refreshGitStatus: () => Promise<void>;
  /** The sync button: one `sync_to_git`, its result shown no sooner than a second after the click. */
  triggerSync: () => Promise<void>;
}

const MANUAL_MINIMUM_MS = 1000;
const SUCCESS_SHOWN_MS = 3000;
const MANUAL_FAILURE_SHOWN_MS = 5000;

let timer: ReturnType<typeof setTimeout> | undefined;

const failureListeners = new Set<(message: string) => void>();

/**
 * Calls `listener` with the message of every background sync that failed (the
 * window's notifications tell the user); returns the function that stops it.
 */
export function onBackgroundSyncFailure(listener: (message: string) => void): () => void {
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

// Views on screen that show the sync state (the sidebar).
let syncStateViews = 0;

/**
 * Marks the sync state as shown while a view that tells it (the sidebar)
 * is mounted; returns the function that ends the mark. A failure it shows
 * is not told again elsewhere in the window.
 */
export function showSyncStateIn(): () => void {
  syncStateViews++;
  return () => {
    syncStateViews--;
  };
}

/** Some view on screen shows the sync state. */
export function syncStateShown(): boolean {
  return syncStateViews > 0;
}

function schedule(delayMs: number, change: () => void): void {
  clearTimeout(timer);
  if (delayMs > 0) timer = setTimeout(change, delayMs);
  else change();
}

// The manual sync from the click until its result is shown. A background
// success in that time does not replace the manual result; a background
// failure does, and then stays even if the manual sync succeeds.
let manual: { phase: "running" | "waiting"; backgroundFailed: boolean } | null = null;

// A reset still pending from an earlier result would show idle while a new
// run goes on; a manual result waiting for its minimum stays.
function cancelPendingReset(): void {
  if (manual?.phase !== "waiting") clearTimeout(timer);
}


const inState = (state: SyncState, message: string) => ({
  state,
  message,
  progress: null,
  isSyncing: state === "syncing",
  isSuccess: state === "success",
  isFailed: state === "failed",
});

export const useSyncStore = create<SyncStoreState>()((set, get) => ({
  ...inState("idle", ""),
  gitStatus: null,

  setSyncing: () => set(inState("syncing", "")),
  setSuccess: (message = "") => set(inState("success", message)),
  setFailed: (message = "") => set(inState("failed", message)),
  reset: () => set(inState("idle", "")),
  dismiss: () => {
    if (get().state === "failed" || get().state === "success") set(inState("idle", ""));
  },
  setGitStatus: (gitStatus) => set({ gitStatus }),
  refreshGitStatus: async () => {
    try {
      set({ gitStatus: await invoke("get_status") });
    } catch {
      // Keep the previous status.
    }
  },

  triggerSync: async () => {
    if (get().state === "syncing") return;
    cancelPendingReset();
    get().setSyncing();
    const run = { phase: "running" as "running" | "waiting", backgroundFailed: false };
    manual = run;
    const started = Date.now();
    let ok = true;
    let text: string;
    try {
      text = await invoke("sync_to_git");
    } catch (error) {
      ok = false;
      text = errorText(error);
    }
    if (manual !== run) return;
    if (ok && run.backgroundFailed) {
      manual = null;
      return;
    }
    run.phase = "waiting";
    schedule(Math.max(0, MANUAL_MINIMUM_MS - (Date.now() - started)), () => {
      manual = null;
      if (ok) get().setSuccess(text);
      else get().setFailed(text);
      void get().refreshGitStatus();
      if (!isLongMessage(text)) schedule(ok ? SUCCESS_SHOWN_MS : MANUAL_FAILURE_SHOWN_MS, get().reset);
    });
  },
}));

function onBackgroundStart(): void {
  cancelPendingReset();
  useSyncStore.getState().setSyncing();
}

function onBackgroundEnd({ ok, message }: SyncEndPayload): void {
  const store = useSyncStore.getState();
  if (manual && ok) {
    void store.refreshGitStatus();
    return;
  }
  if (manual?.phase === "waiting") manual = null;
  else if (manual) manual.backgroundFailed = true;
  if (ok) {
    store.setSuccess(message || "Synced");
  } else {
    store.setFailed(message || t("sidebar.syncFailed"));
    for (const listener of failureListeners) listener(message);
  }
  void store.refreshGitStatus();
  // An answer longer than a line (a failure, or what a sync that went
  // through could not carry) stays until dismissed: nobody reads it in 3 s.
  if (!isLongMessage(message)) schedule(SUCCESS_SHOWN_MS, store.reset);
  else clearTimeout(timer);
}

/**
 * Reads the repository status and follows the background syncs of the desktop
 * side; started once per page load. Returns the function that stops it.
 */
export function listenToSyncEvents(): () => void {
  void useSyncStore.getState().refreshGitStatus();
  const unlistens: Promise<UnlistenFn>[] = [
    listen("git-sync-start", onBackgroundStart),
    listen("git-sync-end", (e) => onBackgroundEnd(e.payload)),
    listen("git-sync-progress", (e) => {
      const { isSyncing, progress } = useSyncStore.getState();
      if (isSyncing) useSyncStore.setState({ progress: followSyncProgress(progress, e.payload, Date.now()) });
    }),
  ];
  return () => {
    for (const unlisten of unlistens) unlisten.then((stop) => stop(), () => {});
  };
}
