import { LOCALE_KEY, useI18n } from "../i18n";
import { THEME_KEY, useAppStore } from "../stores";

/** What a `storage` event tells: the key written in another window and its new value. */
export interface StoredChange {
  key: string | null;
  newValue: string | null;
}

/**
 * The palette lives as long as the application; the theme and the language
 * chosen in the main window meanwhile reach it through the shared storage,
 * whose writes another window hears as `storage` events. Applies one such
 * change; a value without a meaning for its key is left alone.
 */
export function applyMainWindowChoice({ key, newValue }: StoredChange): void {
  if (key === THEME_KEY && (newValue === "light" || newValue === "dark")) {
    useAppStore.setState({ theme: newValue });
  } else if (key === LOCALE_KEY && newValue !== null) {
    useI18n.getState().setLocale(newValue);
  }
}
