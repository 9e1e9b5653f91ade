import type { KeyPress } from "../shortcuts/accelerators";

/** A key press written as the held modifiers and the key value: "Ctrl+Meta k"; "␣" is the space bar. */
export function press(text: string): KeyPress {
  const at = text.lastIndexOf(" ");
  const mods = at < 0 ? "" : text.slice(0, at);
  const key = at < 0 ? text : text.slice(at + 1);
  const held = (name: string) => mods.split("+").includes(name);
  return { key: key === "␣" ? " " : key, metaKey: held("Meta"), ctrlKey: held("Ctrl"), altKey: held("Alt"), shiftKey: held("Shift") };
}
