import { acceleratorFromKeyEvent, conflictSignatures, isEditableTarget, type KeyPress } from "./accelerators";

// Keys pressed while a text field has the focus (the note composer, the
// search field, an editor). The field's own keys come first: letters, and
// the combinations that the platform's text editing uses. Any other key
// with Ctrl, Cmd or Alt held (or an F-key) is the application's, so that
// its shortcuts work wherever the focus is.

/**
 * The key combinations that GTK's and WebKit's text fields use on this
 * desktop: undo and redo, the clipboard, word and line moves and deletes,
 * Unicode entry (Ctrl+Shift+U) and the emoji chooser (Ctrl+. and Ctrl+;).
 * A shortcut set to one of them does not act from a field.
 */
export const TEXT_EDITING_KEYS: readonly string[] = [
  "Ctrl+A",
  "Ctrl+C",
  "Ctrl+V",
  "Ctrl+X",
  "Ctrl+Z",
  "Ctrl+Y",
  "Ctrl+Shift+Z",
  "Ctrl+Shift+V",
  "Ctrl+Insert",
  "Shift+Insert",
  "Shift+Delete",
  "Ctrl+Delete",
  "Ctrl+Shift+Delete",
  ...["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End"].flatMap((key) => [`Ctrl+${key}`, `Ctrl+Shift+${key}`]),
  "Ctrl+Shift+U",
  "Ctrl+.",
  "Ctrl+;",
];

const EDITING_SIGNATURES = new Set(TEXT_EDITING_KEYS.flatMap((text) => [...conflictSignatures(text)]));

/** A key pressed in a text field that the field leaves to the application's shortcuts. */
export function isShortcutFromField(event: KeyPress): boolean {
  const pressed = acceleratorFromKeyEvent(event);
  if (pressed === null) return false;
  // A character typed with Shift alone is the field's.
  if (!event.ctrlKey && !event.metaKey && !event.altKey && !/^F\d+$/.test(pressed.split("+").pop() ?? "")) return false;
  for (const signature of conflictSignatures(pressed)) {
    if (EDITING_SIGNATURES.has(signature)) return false;
  }
  return true;
}

/**
 * Whether the application's shortcuts may look at this key event: any key
 * from outside a text field, and from inside one `isShortcutFromField`. A
 * key of a running input-method composition is never a shortcut.
 */
export function reachesShortcuts(event: KeyboardEvent): boolean {
  if (event.isComposing) return false;
  return !isEditableTarget(event.target) || isShortcutFromField(event);
}
