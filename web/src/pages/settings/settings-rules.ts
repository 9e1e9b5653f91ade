import { remoteUrlProblem, type RemoteUrlProblem } from "../setup/remote-url";
import type { LogFile } from "../../bridge";
import {
  canonicalAccelerator,
  findShortcutConflict,
  parseAccelerator,
  shortcutTextKeys,
  UI_SHORTCUT_IDS,
  type UiShortcutId,
  type UiShortcuts,
} from "../../shortcuts";
import type { TextArg, TextKey } from "../../i18n";

// The settings page's rules that need no view: the size label, when the
// import slider commits, which proxy URL a choice sends, the shortcut save
// checks, the sync-log copy text and the branch and remote save rules.

export const IMPORT_LIMIT_MIN_KB = 500;
export const IMPORT_LIMIT_MAX_KB = 20480;
export const IMPORT_LIMIT_STEP_KB = 100;
export const IMPORT_LIMIT_DEFAULT_KB = 2048;

/** "500 KB", "2 MB", "19.5 MB": KB below 1024, else MB whole or with one decimal. */
export function formatSizeKb(kb: number): string {
  if (kb < 1024) return `${kb} KB`;
  const mb = kb / 1024;
  return Number.isInteger(mb) ? `${mb} MB` : `${mb.toFixed(1)} MB`;
}

/**
 * The size to commit from the slider, or null when there is nothing to send:
 * the value rounded and bounded equals the stored limit (the default while
 * unknown) or the value already being saved.
 */
export function importLimitToCommit(sliderValue: number, stored: number | null, inFlight: number | null): number | null {
  const value = Math.min(IMPORT_LIMIT_MAX_KB, Math.max(IMPORT_LIMIT_MIN_KB, Math.round(sliderValue)));
  if (value === (stored ?? IMPORT_LIMIT_DEFAULT_KB) || value === inFlight) return null;
  return value;
}

export type ProxyChoice = "system" | "none" | "custom";

/** The URL a mode button sends: for custom the typed, else the stored URL; nothing for the others. */
export function proxyUrlForMode(mode: ProxyChoice, typed: string, stored: string): string {
  if (mode !== "custom") return "";
  return typed !== "" ? typed : stored;
}

/** What the URL field shows: the typed text, else the stored URL. */
export function proxyFieldText(typed: string, stored: string): string {
  return typed !== "" ? typed : stored;
}

/** A key the whole desktop would lose to the shortcut: it needs Ctrl, Alt or Cmd/Super, or an F-key. */
export function usableSystemWide(text: string): boolean {
  const parsed = parseAccelerator(text);
  if (!parsed) return false;
  return parsed.cmdOrCtrl || parsed.cmd || parsed.ctrl || parsed.alt || /^F([1-9]|1\d|2[0-4])$/.test(parsed.key);
}

type Translate = (key: TextKey, ...args: TextArg[]) => string;

export type ShortcutSaveCheck = { ok: true; shortcuts: UiShortcuts } | { ok: false; message: string };

/**
 * The map as it would be saved: every value in canonical form where it
 * parses, then the rows checked in table order. The first value that does not
 * parse, a global search shortcut without a modifier other than Shift (F-keys
 * excepted), or the first collision stops the save with its message.
 */
export function checkShortcutSave(map: UiShortcuts, t: Translate): ShortcutSaveCheck {
  const shortcuts = { ...map };
  for (const id of UI_SHORTCUT_IDS) shortcuts[id] = canonicalAccelerator(map[id]) ?? map[id];
  const label = (id: string) =>
    (UI_SHORTCUT_IDS as readonly string[]).includes(id) ? t(shortcutTextKeys(id as UiShortcutId).label) : id;
  for (const id of UI_SHORTCUT_IDS) {
    if (!parseAccelerator(shortcuts[id])) return { ok: false, message: t("settings.shortcutInvalid") };
    if (id === "global_search" && !usableSystemWide(shortcuts[id])) {
      return { ok: false, message: t("settings.shortcutGlobalNeedsModifier") };
    }
    const other = findShortcutConflict(shortcuts, id);
    if (other) return { ok: false, message: t("settings.shortcutConflict", label(id), label(other)) };
  }
  return { ok: true, shortcuts };
}

/** Every log as "===== name =====" and its content, blocks apart by an empty line, trimmed. */
export function syncLogsCopyText(logs: readonly LogFile[]): string {
  return logs.map((log) => `===== ${log.filename} =====\n${log.content}`).join("\n\n").trim();
}

export type BranchSave = { kind: "close" } | { kind: "save"; name: string };

/** A blank or unchanged branch only closes the field. */
export function branchSave(typed: string, current: string): BranchSave {
  const name = typed.trim();
  return name === "" || name === current ? { kind: "close" } : { kind: "save", name };
}

export type RemoteSave =
  | { kind: "close" }
  | { kind: "save"; url: string; removes: boolean }
  | { kind: "invalid"; problem: RemoteUrlProblem };

/**
 * An unchanged remote only closes the field; an emptied one removes the
 * remote (and the stored access token), which the page asks about first; a
 * URL of none of git's forms is not saved.
 */
export function remoteSave(typed: string, current: string): RemoteSave {
  const url = typed.trim();
  if (url === current) return { kind: "close" };
  const problem = remoteUrlProblem(url);
  if (problem) return { kind: "invalid", problem };
  return { kind: "save", url, removes: url === "" };
}
