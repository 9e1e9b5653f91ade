import { en, type LanguagePack } from "./en";
import { zh } from "./zh";

export const LOCALES = ["en", "zh"] as const;
export type Locale = (typeof LOCALES)[number];

export const PACKS: Record<Locale, LanguagePack> = { en, zh };

/** Every "section.key" that the packs hold. */
export type TextKey = {
  [S in keyof LanguagePack]: `${S & string}.${keyof LanguagePack[S] & string}`;
}[keyof LanguagePack];

export type TextArg = string | number;

// Counted texts whose English differs for exactly one: the key for any
// count, and the key for one (the same text in Chinese).
const FOR_ONE: Partial<Record<TextKey, TextKey>> = {
  "conversations.msgs": "conversations.msg",
  "clipboard.clipsTotal": "clipboard.clipTotal",
  "dashboard.totalFiles": "dashboard.totalFile",
  "dropzone.imported": "dropzone.importedOne",
  "keptEdits.notKept": "keptEdits.notKeptOne",
  "search.results": "search.result",
  "setup.initLogCount": "setup.initLogCountOne",
  "time.daysAgo": "time.dayAgo",
};

/** The key of a text that counts `count` things: its form for one where it has one. */
export function countKey(key: TextKey, count: number): TextKey {
  return count === 1 ? (FOR_ONE[key] ?? key) : key;
}

export function isLocale(code: unknown): code is Locale {
  return typeof code === "string" && (LOCALES as readonly string[]).includes(code);
}

/**
 * The text of `key` in `pack` with the arguments filled in. A key that does not
 * name a text (missing, or naming a section) comes back as itself. Argument i
 * replaces the first "{i}" of the text as it stands after the earlier
 * replacements, so a "{1}" brought in by argument 0 is the one argument 1 fills.
 */
export function translate(pack: unknown, key: string, args: readonly TextArg[] = []): string {
  let node: unknown = pack;
  for (const part of key.split(".")) {
    if (typeof node !== "object" || node === null || !Object.hasOwn(node, part)) return key;
    node = (node as Record<string, unknown>)[part];
  }
  if (typeof node !== "string") return key;
  let text = node;
  args.forEach((arg, i) => {
    const mark = `{${i}}`;
    const at = text.indexOf(mark);
    if (at >= 0) text = text.slice(0, at) + String(arg) + text.slice(at + mark.length);
  });
  return text;
}
