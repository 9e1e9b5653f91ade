import type { SyncProgressPayload } from "../bridge";
import type { TextArg, TextKey } from "../i18n";

// The words for how far the running sync is, where the sync state is shown.

const STAGE_KEYS: Record<SyncProgressPayload["stage"], TextKey> = {
  receiving: "sidebar.syncReceiving",
  writing: "sidebar.syncWriting",
  sending: "sidebar.syncSending",
};

/** "Receiving 45%" for 450 of 1000 received; whole percentages, rounded down. */
export function syncProgressText(
  progress: SyncProgressPayload,
  t: (key: TextKey, ...args: TextArg[]) => string,
): string {
  const percent = progress.total > 0 ? Math.floor((Math.min(progress.done, progress.total) * 100) / progress.total) : 0;
  return t(STAGE_KEYS[progress.stage], String(percent));
}
