import {
  AI_RECORDS_TABS,
  invoke,
  listen,
  listenToComponent,
  PAGE_IDS,
  type NotificationNavigateTarget,
  type UnlistenFn,
} from "../bridge";
import { readText, removeKey } from "../bridge/storage";
import { onBackgroundSyncFailure, syncStateShown, useSyncStore } from "../stores/sync-store";
import { clearToasts, showToast } from "../components/toast";
import { desktopText } from "../i18n";

// Desktop notifications of the main window and the targets they lead back to.

export const PENDING_TARGET_KEY = "penlore-pending-notification-target";
export const NAVIGATE_EVENT = "penlore-notification-navigate";

const REPEAT_WINDOW_MS = 1500;
const PENDING_TARGET_MAX_AGE_MS = 120_000;

export function isNotificationTarget(value: unknown): value is NotificationNavigateTarget {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return (
    (PAGE_IDS as readonly unknown[]).includes(v.page) &&
    (v.focus === undefined || typeof v.focus === "boolean") &&
    (v.openPath === undefined || typeof v.openPath === "string") &&
    (v.aiRecordsTab === undefined || (AI_RECORDS_TABS as readonly unknown[]).includes(v.aiRecordsTab))
  );
}

export interface NotifyOptions {
  target?: NotificationNavigateTarget;
  /**
   * A failure the user must learn of: while the window has the focus, where no
   * desktop notification is shown, it becomes an error toast instead.
   */
  failure?: boolean;
  /** The toast's cause (see `showToast`): a repeated failure replaces its toast. */
  cause?: string;
}

/** The cause of the toasts of failed background syncs. */
const SYNC_CAUSE = "sync";

let lastShown: { title: string; body: string; at: number } | null = null;
let permissionGranted = false;
let actionCallbackRegistered = false;

function windowHasFocus(): boolean {
  try {
    return globalThis.document?.hasFocus() ?? false;
  } catch {
    return false;
  }
}

async function notificationPermission(): Promise<boolean> {
  if (permissionGranted) return true;
  try {
    const web = globalThis.Notification;
    let granted: boolean;
    if (web && web.permission !== "default") {
      granted = web.permission === "granted";
    } else {
      granted = (await invoke("plugin:notification|is_permission_granted")) === true;
      if (!granted && web) granted = (await web.requestPermission()) === "granted";
    }
    permissionGranted = granted;
    return granted;
  } catch {
    return false;
  }
}

function showWebNotification(title: string, body: string, target?: NotificationNavigateTarget): void {
  try {
    const data = target ? { penloreNavigate: JSON.stringify(target) } : undefined;
    new Notification(title, { body, data });
  } catch {
    // Nothing else is left to tell the user with.
  }
}

/**
 * The one way the main window raises a desktop notification; never fails.
 * A body the desktop side wrote (a sync's failure) is told in the window's
 * language.
 */
export async function notifyDesktop(title: string, body?: string | null, options: NotifyOptions = {}): Promise<void> {
  registerNotificationActions();
  const text = desktopText(body ?? "");
  if (windowHasFocus()) {
    if (options.failure) {
      if (options.cause) showToast(text || title, true, { cause: options.cause });
      else showToast(text || title, true);
    }
    return;
  }
  // Remembered before the permission is asked, so that two quick calls show once.
  const now = Date.now();
  if (lastShown && lastShown.title === title && lastShown.body === text && now - lastShown.at < REPEAT_WINDOW_MS) {
    return;
  }
  lastShown = { title, body: text, at: now };
  if (!(await notificationPermission())) return;
  try {
    await invoke("send_desktop_notification", { title, body: text || null, target: options.target ?? null });
  } catch {
    showWebNotification(title, text, options.target);
  }
}

/**
 * A failed background sync becomes "Penlore Sync Failed", leading to the
 * settings page. In the window the sidebar tells it; only while no sidebar
 * shows (collapsed, or the setup wizard in its place) is it a toast, one
 * however often it fails again, closed by the next sync that succeeds.
 */
export function notifyBackgroundSyncFailures(): () => void {
  const stopFailures = onBackgroundSyncFailure((message) => {
    void notifyDesktop("Penlore Sync Failed", message, {
      target: { page: "settings" },
      failure: !syncStateShown(),
      cause: SYNC_CAUSE,
    });
  });
  const stopSuccesses = useSyncStore.subscribe((state, previous) => {
    if (state.state === "success" && previous.state !== "success") clearToasts(SYNC_CAUSE);
  });
  return () => {
    stopFailures();
    stopSuccesses();
  };
}

function targetOfAction(event: unknown): NotificationNavigateTarget | null {
  if (typeof event !== "object" || event === null) return null;
  const inner = (event as Record<string, unknown>).notification;
  const notification = (typeof inner === "object" && inner !== null ? inner : event) as Record<string, unknown>;
  const extra = notification.extra as Record<string, unknown> | undefined;
  let navigate = extra?.penloreNavigate;
  if (typeof navigate === "string") {
    try {
      navigate = JSON.parse(navigate);
    } catch {
      return null;
    }
  }
  return isNotificationTarget(navigate) ? navigate : null;
}

/** Listens, once per page load, for notifications the user acted on. */
export function registerNotificationActions(): void {
  if (actionCallbackRegistered) return;
  actionCallbackRegistered = true;
  listenToComponent("notification", "actionPerformed", (e) => {
    const target = targetOfAction(e.payload);
    if (target) dispatchNotificationTarget(target);
  }).catch(() => {});
}

/** Hands a target to the root view's subscription. */
export function dispatchNotificationTarget(target: NotificationNavigateTarget): void {
  removeKey("session", PENDING_TARGET_KEY);
  window.dispatchEvent(new CustomEvent(NAVIGATE_EVENT, { detail: target }));
}

function takePendingTarget(): NotificationNavigateTarget | null {
  const text = readText("session", PENDING_TARGET_KEY);
  if (text === null) return null;
  removeKey("session", PENDING_TARGET_KEY);
  try {
    const pending: unknown = JSON.parse(text);
    if (typeof pending !== "object" || pending === null) return null;
    const { at, target } = pending as Record<string, unknown>;
    const fresh = typeof at === "number" && Date.now() - at <= PENDING_TARGET_MAX_AGE_MS;
    return fresh && isNotificationTarget(target) ? target : null;
  } catch {
    return null;
  }
}

/**
 * Delivers every valid target to `handler`: a recent pending one at once,
 * then those of the window event and of the shell event of the same name.
 */
export function subscribeNotificationTargets(handler: (target: NotificationNavigateTarget) => void): () => void {
  const pending = takePendingTarget();
  if (pending) handler(pending);

  const onWindowEvent = (e: Event) => {
    const target = (e as CustomEvent<unknown>).detail;
    if (isNotificationTarget(target)) handler(target);
  };
  window.addEventListener(NAVIGATE_EVENT, onWindowEvent);

  let stopped = false;
  let unlistenShell: UnlistenFn | null = null;
  listen(NAVIGATE_EVENT, (e) => {
    if (isNotificationTarget(e.payload)) handler(e.payload);
  }).then(
    (unlisten) => {
      if (stopped) void unlisten();
      else unlistenShell = unlisten;
    },
    () => {},
  );

  return () => {
    stopped = true;
    window.removeEventListener(NAVIGATE_EVENT, onWindowEvent);
    void unlistenShell?.();
  };
}
