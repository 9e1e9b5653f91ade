import { useMemo } from "react";
import { create } from "zustand";
import type { KeyboardShortcuts } from "../bridge";
import type { TextKey } from "../i18n";
import { useAppStore } from "../stores/app-store";
import { readJson, writeJson } from "../bridge/storage";

// The eleven named shortcuts of the main window, in the order the settings
// page lists them and conflict checks follow. The desktop settings keep the
// first six; the other five, which only the window uses, are kept in the
// window's local storage.

export const UI_SHORTCUT_IDS = [
  "global_search",
  "app_search",
  "quick_note",
  "find_in_document",
  "edit_selected",
  "delete_selected",
  "refresh_selected",
  "favorite_selected",
  "toggle_split_preview",
  "copy_selected",
  "more_actions",
] as const;
export type UiShortcutId = (typeof UI_SHORTCUT_IDS)[number];
export type UiShortcuts = Record<UiShortcutId, string>;

export const DEFAULT_SHORTCUTS: UiShortcuts = {
  global_search: "CmdOrCtrl+Shift+G",
  app_search: "CmdOrCtrl+K",
  quick_note: "CmdOrCtrl+N",
  find_in_document: "CmdOrCtrl+F",
  edit_selected: "CmdOrCtrl+E",
  delete_selected: "CmdOrCtrl+Delete",
  refresh_selected: "CmdOrCtrl+R",
  favorite_selected: "CmdOrCtrl+Shift+S",
  toggle_split_preview: "CmdOrCtrl+\\",
  copy_selected: "CmdOrCtrl+Shift+C",
  more_actions: "CmdOrCtrl+.",
};

const LABEL_STEM: Record<UiShortcutId, string> = {
  global_search: "GlobalSearch",
  app_search: "AppSearch",
  quick_note: "QuickNote",
  find_in_document: "Find",
  edit_selected: "Edit",
  delete_selected: "Delete",
  refresh_selected: "Refresh",
  favorite_selected: "Favorite",
  toggle_split_preview: "SplitPreview",
  copy_selected: "Copy",
  more_actions: "MoreActions",
};

/** The text keys of a shortcut's label and description. */
export function shortcutTextKeys(id: UiShortcutId): { label: TextKey; description: TextKey } {
  return {
    label: `settings.shortcut${LABEL_STEM[id]}Label` as TextKey,
    description: `settings.shortcut${LABEL_STEM[id]}Desc` as TextKey,
  };
}

/**
 * The defaults with every stored field put over its own; a stored empty text
 * stays (and then matches nothing). Nothing stored gives the defaults.
 */
export function withDefaultShortcuts(stored?: Partial<KeyboardShortcuts> | Record<string, unknown> | null): UiShortcuts {
  const map = { ...DEFAULT_SHORTCUTS };
  if (stored) {
    for (const id of UI_SHORTCUT_IDS) {
      const value = (stored as Record<string, unknown>)[id];
      if (typeof value === "string") map[id] = value;
    }
  }
  return map;
}

export type WindowShortcutId = Exclude<UiShortcutId, keyof KeyboardShortcuts>;
/** The last five ids, which the desktop settings do not keep. */
export const WINDOW_SHORTCUT_IDS = UI_SHORTCUT_IDS.slice(6) as readonly WindowShortcutId[];

export const WINDOW_SHORTCUTS_KEY = "penlore-ui-shortcuts";

const isTextRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function pickWindowShortcuts(map: Record<string, unknown>): Partial<Record<WindowShortcutId, string>> {
  const picked: Partial<Record<WindowShortcutId, string>> = {};
  for (const id of WINDOW_SHORTCUT_IDS) {
    if (typeof map[id] === "string") picked[id] = map[id] as string;
  }
  return picked;
}

const useWindowShortcuts = create<{ stored: Partial<Record<WindowShortcutId, string>> }>(() => ({
  stored: pickWindowShortcuts(readJson("local", WINDOW_SHORTCUTS_KEY, isTextRecord) ?? {}),
}));

/** Keeps the five window-only shortcuts of `map` in local storage; every view follows at once. */
export function saveWindowShortcuts(map: UiShortcuts): void {
  const stored = pickWindowShortcuts(map);
  writeJson("local", WINDOW_SHORTCUTS_KEY, stored);
  useWindowShortcuts.setState({ stored });
}

/** The effective shortcuts, recomputed whenever the stored ones change. */
export function useShortcuts(): UiShortcuts {
  const stored = useAppStore((s) => s.settings?.shortcuts);
  const windowOnly = useWindowShortcuts((s) => s.stored);
  return useMemo(() => withDefaultShortcuts({ ...windowOnly, ...stored }), [stored, windowOnly]);
}
