// Accelerator texts such as "CmdOrCtrl+Shift+G": reading, canonical form,
// matching key events, display, recording and collisions. "Cmd" is always the
// Meta key and "Ctrl" the Control key, on every platform.

export interface ParsedAccelerator {
  cmdOrCtrl: boolean;
  cmd: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  key: string;
}

/** What matching and recording read of a key event. */
export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const MODIFIER_KEY_NAMES = new Set(["alt", "altgraph", "control", "ctrl", "meta", "os", "shift", "super"]);

const KEY_NAMES: Record<string, string> = {
  spacebar: "Space",
  esc: "Escape",
  escape: "Escape",
  del: "Delete",
  delete: "Delete",
  return: "Enter",
  enter: "Enter",
  up: "ArrowUp",
  arrowup: "ArrowUp",
  down: "ArrowDown",
  arrowdown: "ArrowDown",
  left: "ArrowLeft",
  arrowleft: "ArrowLeft",
  right: "ArrowRight",
  arrowright: "ArrowRight",
  backspace: "Backspace",
  tab: "Tab",
  home: "Home",
  end: "End",
  insert: "Insert",
  pagedown: "PageDown",
  pageup: "PageUp",
};

const FUNCTION_KEY = /^f([1-9]|1\d|2[0-4])$/;

const MODIFIER_PARTS: Record<string, keyof Omit<ParsedAccelerator, "key">> = {
  cmdorctrl: "cmdOrCtrl",
  cmdorcontrol: "cmdOrCtrl",
  commandorctrl: "cmdOrCtrl",
  commandorcontrol: "cmdOrCtrl",
  cmd: "cmd",
  command: "cmd",
  meta: "cmd",
  super: "cmd",
  ctrl: "ctrl",
  control: "ctrl",
  alt: "alt",
  option: "alt",
  shift: "shift",
};

export function normalizeKeyName(text: string): string {
  if (text === " ") return "Space";
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const lower = trimmed.toLowerCase();
  if (Object.hasOwn(KEY_NAMES, lower)) return KEY_NAMES[lower];
  if (FUNCTION_KEY.test(lower)) return lower.toUpperCase();
  const chars = Array.from(trimmed);
  if (chars.length === 1) return trimmed.toUpperCase();
  return chars[0].toUpperCase() + chars.slice(1).join("");
}

function isModifierName(name: string): boolean {
  return MODIFIER_KEY_NAMES.has(name.toLowerCase());
}

export function parseAccelerator(text: string): ParsedAccelerator | null {
  const parsed: ParsedAccelerator = { cmdOrCtrl: false, cmd: false, ctrl: false, alt: false, shift: false, key: "" };
  for (const part of text.split("+").map((p) => p.trim()).filter((p) => p !== "")) {
    const modifier = MODIFIER_PARTS[part.toLowerCase().replace(/\s+/g, "")];
    if (modifier) {
      parsed[modifier] = true;
    } else if (parsed.key !== "") {
      return null;
    } else {
      parsed.key = normalizeKeyName(part);
    }
  }
  return parsed.key === "" || isModifierName(parsed.key) ? null : parsed;
}

export function canonicalAccelerator(text: string): string | null {
  const parsed = parseAccelerator(text);
  if (!parsed) return null;
  const parts = (
    [
      ["cmdOrCtrl", "CmdOrCtrl"],
      ["cmd", "Cmd"],
      ["ctrl", "Ctrl"],
      ["alt", "Alt"],
      ["shift", "Shift"],
    ] as const
  )
    .filter(([flag]) => parsed[flag])
    .map(([, name]) => name);
  return [...parts, parsed.key].join("+");
}

// Delete and Backspace are one key for matching and for collisions.
function sameKey(a: string, b: string): boolean {
  const fold = (k: string) => (k === "Backspace" ? "Delete" : k);
  return fold(a) === fold(b);
}

export function matchesAccelerator(event: KeyPress, text: string): boolean {
  const parsed = parseAccelerator(text);
  if (!parsed || !sameKey(normalizeKeyName(event.key), parsed.key)) return false;
  const commandHeld = parsed.cmdOrCtrl
    ? (event.metaKey || event.ctrlKey) && (!parsed.cmd || event.metaKey) && (!parsed.ctrl || event.ctrlKey)
    : event.metaKey === parsed.cmd && event.ctrlKey === parsed.ctrl;
  return commandHeld && event.altKey === parsed.alt && event.shiftKey === parsed.shift;
}

/** Whether a key event comes from something that takes typed text. */
export function isEditableTarget(target: EventTarget | null): boolean {
  const element = target as Element | null;
  if (!element || typeof element.closest !== "function") return false;
  if (["INPUT", "TEXTAREA", "SELECT"].includes(element.tagName)) return true;
  return element.closest('[contenteditable="true"], [contenteditable="plaintext-only"]') !== null;
}

/**
 * An accelerator as this desktop names its keys: the Control key Ctrl, the
 * Meta key ("Cmd") Super, so CmdOrCtrl+Shift+G shows as Ctrl+Shift+G. A text
 * that does not parse shows as stored, CmdOrCtrl as Ctrl.
 */
export function displayAccelerator(text: string): string {
  const parsed = parseAccelerator(text);
  if (!parsed) return text.replace(/cmdorctrl/gi, "Ctrl");
  // With Cmd also held, CmdOrCtrl asks for nothing more.
  const names = [
    [parsed.cmd, "Super"],
    [parsed.ctrl || (parsed.cmdOrCtrl && !parsed.cmd), "Ctrl"],
    [parsed.alt, "Alt"],
    [parsed.shift, "Shift"],
  ] as const;
  return [...names.filter(([held]) => held).map(([, name]) => name), parsed.key].join("+");
}

export function labelWithShortcut(label: string, text?: string | null): string {
  return text ? `${label} (${displayAccelerator(text)})` : label;
}

/** The settings page's recorder: a key with at least one modifier, or an F-key alone. */
export function acceleratorFromKeyEvent(event: KeyPress): string | null {
  const key = normalizeKeyName(event.key);
  if (key === "" || isModifierName(key)) return null;
  const held = [
    [event.metaKey, "Cmd"],
    [event.ctrlKey, "Ctrl"],
    [event.altKey, "Alt"],
    [event.shiftKey, "Shift"],
  ] as const;
  if (!held.some(([down]) => down) && !/^F([1-9]|1\d|2[0-4])$/.test(key)) return null;
  return [...held.filter(([down]) => down).map(([, name]) => name), key].join("+");
}

/** The key combinations a text can be pressed as; CmdOrCtrl stands for two. */
export function conflictSignatures(text: string): Set<string> {
  const parsed = parseAccelerator(text);
  if (!parsed) return new Set();
  const key = parsed.key.toLowerCase() === "backspace" ? "delete" : parsed.key.toLowerCase();
  const signature = (cmd: boolean, ctrl: boolean) => [cmd, ctrl, parsed.alt, parsed.shift, key].join("|");
  return parsed.cmdOrCtrl
    ? new Set([signature(true, false), signature(false, true)])
    : new Set([signature(parsed.cmd, parsed.ctrl)]);
}

/** The first other entry, in the map's order, that collides with `id`; null when none does. */
export function findShortcutConflict<K extends string>(map: Record<K, string>, id: K): K | null {
  const own = conflictSignatures(map[id]);
  if (own.size === 0) return null;
  for (const other of Object.keys(map) as K[]) {
    if (other === id) continue;
    for (const signature of conflictSignatures(map[other])) {
      if (own.has(signature)) return other;
    }
  }
  return null;
}
