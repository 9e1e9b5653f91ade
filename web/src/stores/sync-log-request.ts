// "Open Sync Log" of a failure: a request that the settings page's sync log
// row takes and that the root view answers by showing the settings page.
// The row may mount only after the request (a page is built on its first
// visit), so a request waits until it is taken.

let pending = false;
const listeners = new Set<() => void>();

export function requestSyncLog(): void {
  pending = true;
  for (const listener of listeners) listener();
}

/** True once per request. */
export function takeSyncLogRequest(): boolean {
  const requested = pending;
  pending = false;
  return requested;
}

/** Called at every request; returns the function that stops it. */
export function onSyncLogRequest(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
