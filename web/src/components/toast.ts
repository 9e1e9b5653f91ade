import { notifications } from "@mantine/notifications";

/**
 * An in-window message at the bottom centre, red for errors and blue
 * otherwise, closing after 2500 ms. Its text is fixed when it is shown.
 */
export function showToast(message: string, isError = false): void {
  notifications.show({ message, color: isError ? "red" : "blue", withBorder: true, autoClose: 2500 });
}
