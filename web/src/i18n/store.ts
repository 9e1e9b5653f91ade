import { create } from "zustand";
import { readChoice, writeText } from "../bridge/storage";
import { desktopTextReader } from "./desktop-texts";
import { desktopZh } from "./desktop-zh";
import { isLocale, PACKS, translate, type Locale, type TextArg, type TextKey } from "./translate";

export const LOCALE_KEY = "penlore-locale";

export interface I18nState {
  locale: Locale;
  /** Switches the language of every mounted view; refuses codes without a pack. */
  setLocale: (code: string) => boolean;
  /** The text of `key` in the current language, arguments filled in. */
  t: (key: TextKey, ...args: TextArg[]) => string;
  /**
   * A text the desktop side sent (an answer, a refusal, a reason, a notice)
   * in the current language; as it came where the language has no words for it.
   */
  desktopText: (text: string) => string;
}

// Only a code with a pack is read back: anything else would turn every text
// of the window into its key.
function storedLocale(): Locale {
  return readChoice("local", LOCALE_KEY, ["en", "zh"] as const) ?? "en";
}

function lookup(locale: Locale) {
  return (key: TextKey, ...args: TextArg[]) => translate(PACKS[locale], key, args);
}

const readDesktopText = desktopTextReader({ zh: desktopZh });
const desktopLookup = (locale: Locale) => (text: string) => readDesktopText(locale, text);

export const useI18n = create<I18nState>()((set) => {
  const locale = storedLocale();
  return {
    locale,
    t: lookup(locale),
    desktopText: desktopLookup(locale),
    setLocale: (code) => {
      if (!isLocale(code)) return false;
      writeText("local", LOCALE_KEY, code);
      set({ locale: code, t: lookup(code), desktopText: desktopLookup(code) });
      return true;
    },
  };
});

/** `t` outside of React (event handlers, stores): always the current language. */
export function t(key: TextKey, ...args: TextArg[]): string {
  return useI18n.getState().t(key, ...args);
}

/** `desktopText` outside of React: a text of the desktop side in the current language. */
export function desktopText(text: string): string {
  return useI18n.getState().desktopText(text);
}

/** Names as a list in the current language ("A, B and C", "A、B和C"). */
export function listText(items: readonly string[]): string {
  return new Intl.ListFormat(useI18n.getState().locale, { type: "conjunction" }).format(items);
}
