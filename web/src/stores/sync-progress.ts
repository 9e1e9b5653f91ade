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

/**
 * The stage's text, or once all is sent "Waiting for the remote, 12 s" with
 * the whole seconds waited until `now` (a view that shows it counts them).
 */
export function syncProgressText({ progress, sentAt }: SyncProgressState, t: Translate, now: number): string {
  if (sentAt === null) return syncStageText(progress, t);
  return t("sidebar.syncWaitingForRemote", Math.max(0, Math.floor((now - sentAt) / 1000)));
}
