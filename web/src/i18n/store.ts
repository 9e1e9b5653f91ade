import { create } from "zustand";
import { readChoice, writeText } from "../bridge/storage";
import { isLocale, PACKS, translate, type Locale, type TextArg, type TextKey } from "./translate";

export const LOCALE_KEY = "penlore-locale";

export interface I18nState {
  locale: Locale;
  /** Switches the language of every mounted view; refuses codes without a pack. */
  setLocale: (code: string) => boolean;
  /** The text of `key` in the current language, arguments filled in. */
  t: (key: TextKey, ...args: TextArg[]) => string;
}

// Only a code with a pack is read back: anything else would turn every text
// of the window into its key.
function storedLocale(): Locale {
  return readChoice("local", LOCALE_KEY, ["en", "zh"] as const) ?? "en";
}

function lookup(locale: Locale) {
  return (key: TextKey, ...args: TextArg[]) => translate(PACKS[locale], key, args);
}

export const useI18n = create<I18nState>()((set) => {
  const locale = storedLocale();
  return {
    locale,
    t: lookup(locale),
    setLocale: (code) => {
      if (!isLocale(code)) return false;
      writeText("local", LOCALE_KEY, code);
      set({ locale: code, t: lookup(code) });
      return true;
    },
  };
});

/** `t` outside of React (event handlers, stores): always the current language. */
export function t(key: TextKey, ...args: TextArg[]): string {
  return useI18n.getState().t(key, ...args);
}

/** Names as a list in the current language ("A, B and C", "A、B和C"). */
export function listText(items: readonly string[]): string {
  return new Intl.ListFormat(useI18n.getState().locale, { type: "conjunction" }).format(items);
}
