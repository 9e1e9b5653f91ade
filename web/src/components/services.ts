// What the shared components take from the foundation (shortcuts, toasts),
// gathered in one place.
export {
  isEditableTarget,
  labelWithShortcut,
  matchesAccelerator,
  reachesShortcuts,
  useShortcuts,
  type UiShortcutId as ShortcutId,
} from "../shortcuts";
export { showToast, toastError, type FailureKey } from "./toast";
