import type { SyncProgressPayload } from "../bridge";
import type { TextArg, TextKey } from "../i18n";

// The words for how far the running sync is, where the sync state is shown.

const STAGE_KEYS: Record<SyncProgressPayload["stage"], TextKey> = {
  receiving: "sidebar.syncReceiving",
  writing: "sidebar.syncWriting",
  sending: "sidebar.syncSending",
};

/**
 * The running sync's last report, and the moment everything it sends had
 * gone out (null before): from then on the push waits for the remote's
 * answer, which a remote that runs its own checks may hold for long.
 */
export interface SyncProgressState {
  progress: SyncProgressPayload;
  sentAt: number | null;
}

/** The state after the report `progress`, heard at `now` (ms). */
export function followSyncProgress(before: SyncProgressState | null, progress: SyncProgressPayload, now: number): SyncProgressState {
  const sent = progress.stage === "sending" && progress.done >= progress.total;
  return { progress, sentAt: sent ? (before?.sentAt ?? now) : null };
}

type Translate = (key: TextKey, ...args: TextArg[]) => string;

/** "Receiving 45%" for 450 of 1000 received: the stage and its whole percentage, rounded down. */
export function syncStageText(progress: SyncProgressPayload, t: Translate): string {
  const percent = progress.total > 0 ? Math.floor((Math.min(progress.done, progress.total) * 100) / progress.total) : 0;
  return t(STAGE_KEYS[progress.stage], String(percent));
}

/** How often the time waited for the remote moves on, in seconds: each step is a repaint of the window. */
export const WAIT_STEP_SECONDS = 5;

/**
 * The stage's text, or once all is sent "Waiting for the remote…", and from
 * five seconds on "Waiting for the remote, 10 s": the time waited until
 * `now` in steps of five seconds (a view that shows it moves it on at each).
 */
export function syncProgressText({ progress, sentAt }: SyncProgressState, t: Translate, now: number): string {
  if (sentAt === null) return syncStageText(progress, t);
  const waited = Math.floor(Math.max(0, now - sentAt) / 1000 / WAIT_STEP_SECONDS) * WAIT_STEP_SECONDS;
  return waited === 0 ? t("sidebar.syncWaitingForRemote") : t("sidebar.syncWaitedForRemote", waited);
}
