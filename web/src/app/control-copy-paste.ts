import { invoke } from "../bridge";
import { isApplePlatform } from "../shortcuts";

// Ctrl+C and Ctrl+V as copy and paste on Apple platforms, where the system
// keys are Cmd+C and Cmd+V. Elsewhere Ctrl+C and Ctrl+V already are copy and
// paste: no listener is installed and the option only stays stored.

let enabled = false;
let decided = false;

type TextField = HTMLTextAreaElement | HTMLInputElement;

function focusedTextField(): TextField | null {
  const element = document.activeElement;
  if (element instanceof HTMLTextAreaElement) return element.disabled || element.readOnly ? null : element;
  if (element instanceof HTMLInputElement) {
    return element.type === "password" || element.disabled || element.readOnly ? null : element;
  }
  return null;
}

function selectedText(): string {
  const field = focusedTextField();
  if (field) {
    const { selectionStart: start, selectionEnd: end } = field;
    return start === null || end === null ? "" : field.value.slice(start, end);
  }
  return document.getSelection()?.toString() ?? "";
}

// Through the element's own value setter, so that the components bound to
// the field see the input event and take the new value.
function insertText(field: TextField, text: string): void {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? field.value.length;
  const value = field.value.slice(0, start) + text + field.value.slice(end);
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(field, value);
  const caret = start + text.length;
  field.setSelectionRange(caret, caret);
  field.dispatchEvent(new InputEvent("input", { bubbles: true, cancelable: true, inputType: "insertText", data: text }));
}

function onKeyDown(event: KeyboardEvent): void {
  if (!enabled || event.defaultPrevented) return;
  if (!event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
  const key = event.key.toLowerCase();
  if (key !== "c" && key !== "v") return;
  if (event.target instanceof Element && event.target.closest('[data-shortcut-recorder="true"]')) return;
  if (key === "c") {
    const text = selectedText();
    if (!text) return;
    event.preventDefault();
    invoke("plugin:clipboard-manager|write_text", { text }).catch(() => {});
    return;
  }
  const field = focusedTextField();
  if (!field) return;
  event.preventDefault();
  invoke("plugin:clipboard-manager|read_text").then(
    (text) => {
      if (text) insertText(field, text);
    },
    () => {},
  );
}

/** Turns the option on or off; called at start and after every change of the setting. */
export function applyControlCopyPaste(on: boolean): void {
  enabled = on;
  if (decided) return;
  decided = true;
  if (isApplePlatform()) window.addEventListener("keydown", onKeyDown);
}
