import { notifications } from "@mantine/notifications";
import type { ReactNode } from "react";
import { errorText } from "../bridge";
import { desktopText, t } from "../i18n";
import { requestSyncLog } from "../stores/sync-log-request";
import { ErrorDetails } from "./feedback/ErrorDetails";
import { isLongMessage } from "../stores/error-details";

export interface ToastOptions {
  /**
   * What the message is about. A later toast of the same cause takes the
   * place of this one, counting the repeats of the same text, and
   * `clearToasts` of the cause closes it. By default the text itself: the
   * same message twice is one toast.
   */
  cause?: string;
  /** Stays until it is closed: it tells what the user must not miss. */
  stays?: boolean;
  /** The control the message is about (a key refused for it): the stack keeps clear of it. */
  concerns?: Element | null;
}

/** At most this many toasts at once: a new one closes the oldest. */
export const TOAST_LIMIT = 3;

// The toast on screen for each cause, oldest first.
const shown = new Map<string, { id: string; message: string; count: number }>();
let sequence = 0;
// The toasts shown in the task that runs now (see leavePageToasts).
const shownThisTurn = new Set<string>();
// The control each shown toast is about, by toast id.
const concerned = new Map<string, Element>();

/** The controls the shown toasts are about, which the stack must not cover (useToastPlace). */
export function concernedControls(): Element[] {
  return [...concerned.values()];
}

function markShownThisTurn(id: string): void {
  if (shownThisTurn.size === 0) queueMicrotask(() => shownThisTurn.clear());
  shownThisTurn.add(id);
}

/**
 * An in-window message in the toast stack (see toast-placement), red for
 * errors and blue otherwise, closing after 2500 ms unless it `stays`. An error longer than a
 * line stays until it is closed, with git's output behind "Details" and, for
 * a classified git failure (its text holds " Details: "), a link to the sync
 * log. A text of the desktop side's (an answer, a refusal) is read in the
 * window's language (`desktopText`); one already in it stays as it is. Its
 * text is fixed when it is shown. One toast per cause: a repeat replaces the
 * toast it repeats, with the number of times it came.
 */
export function showToast(message: string, isError = false, options: ToastOptions = {}): void {
  const cause = options.cause ?? `${isError ? "error" : "info"}:${message}`;
  const previous = shown.get(cause);
  const count = previous?.message === message ? previous.count + 1 : 1;
  // A new toast rather than an update: its time on screen starts again.
  if (previous) {
    shown.delete(cause);
    notifications.hide(previous.id);
  }
  // The newest shows at once, rather than waiting for an older one to close.
  for (const [oldest, toast] of shown) {
    if (shown.size < TOAST_LIMIT) break;
    shown.delete(oldest);
    notifications.hide(toast.id);
  }
  const id = `plx-toast-${++sequence}`;
  shown.set(cause, { id, message, count });
  markShownThisTurn(id);
  if (options.concerns) concerned.set(id, options.concerns);
  const onClose = () => {
    concerned.delete(id);
    if (shown.get(cause)?.id === id) shown.delete(cause);
  };
  const counted = (content: ReactNode) =>
    count > 1 ? (
      <span className="plx-toast-repeated">
        <span className="plx-toast-text">{content}</span>
        <span className="plx-toast-count">{`×${count}`}</span>
      </span>
    ) : (
      content
    );
  if (isError && isLongMessage(message)) {
    notifications.show({
      id,
      message: counted(
        <ErrorDetails
          text={message}
          onOpenLog={
            message.includes(" Details: ")
              ? () => {
                  notifications.hide(id);
                  requestSyncLog();
                }
              : undefined
          }
        />,
      ),
      color: "red",
      withBorder: true,
      autoClose: false,
      withCloseButton: true,
      onClose,
    });
    return;
  }
  notifications.show({
    id,
    // A command's answer or refusal shown as it came is told in the window's language.
    message: counted(desktopText(message)),
    color: isError ? "red" : "blue",
    withBorder: true,
    autoClose: options.stays ? false : 2500,
    withCloseButton: options.stays,
    onClose,
  });
}

/**
 * The user moved to another page: the toasts shown before go, so that none
 * covers the page moved to (a failure longer than a line stays until it is
 * closed, and its page, or the sidebar, still tells it). A toast shown in
 * the same turn as the move came from the action that moved, and says on
 * the new page what that action did ("Note created", then the notes page).
 */
export function leavePageToasts(): void {
  for (const [cause, toast] of shown) {
    if (shownThisTurn.has(toast.id)) continue;
    shown.delete(cause);
    notifications.hide(toast.id);
  }
}

/** Closes the toast of `cause`, if one is shown (a success ends the failure it followed). */
export function clearToasts(cause: string): void {
  const toast = shown.get(cause);
  if (toast) notifications.hide(toast.id);
}

/** The texts a failure toast starts with; each pack says it in its language. */
export type FailureKey = "common.errorToast" | "common.copyFailed";

/**
 * The toast of every failed action whose page gives it no text of its own:
 * "Error: " (or "Copy failed: ") and the failure's text, in the interface
 * language, as an error.
 */
export function toastError(error: unknown, key: FailureKey = "common.errorToast"): void {
  showToast(t(key, desktopText(errorText(error))), true);
}
