import { notifications } from "@mantine/notifications";
import { errorText } from "../bridge";
import { t } from "../i18n";
import { requestSyncLog } from "../stores/sync-log-request";
import { ErrorDetails } from "./feedback/ErrorDetails";
import { isLongMessage } from "../stores/error-details";

/**
 * An in-window message at the bottom centre, red for errors and blue
 * otherwise, closing after 2500 ms. An error longer than a line stays until
 * it is closed, with git's output behind "Details" and, for a classified
 * git failure (its text holds " Details: "), a link to the sync log. Its
 * text is fixed when it is shown.
 */
export function showToast(message: string, isError = false): void {
  if (isError && isLongMessage(message)) {
    const id = notifications.show({
      message: (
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
        />
      ),
      color: "red",
      withBorder: true,
      autoClose: false,
      withCloseButton: true,
    });
    return;
  }
  notifications.show({ message, color: isError ? "red" : "blue", withBorder: true, autoClose: 2500 });
}

/** The texts a failure toast starts with; each pack says it in its language. */
export type FailureKey = "common.errorToast" | "common.copyFailed";

/**
 * The toast of every failed action whose page gives it no text of its own:
 * "Error: " (or "Copy failed: ") and the failure's text, in the interface
 * language, as an error.
 */
export function toastError(error: unknown, key: FailureKey = "common.errorToast"): void {
  showToast(t(key, errorText(error)), true);
}
