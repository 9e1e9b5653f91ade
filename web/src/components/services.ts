// What the shared components take from the foundation (shortcuts, toasts,
// the shell's dialog), gathered in one place.
export {
  isEditableTarget,
  labelWithShortcut,
  matchesAccelerator,
  useShortcuts,
  type ShortcutId,
} from "../shortcuts";
export { showToast } from "../app/toast";
export { ask } from "../bridge/dialog";
