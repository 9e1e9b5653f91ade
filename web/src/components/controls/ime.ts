// Fields that act on Enter must leave alone the Enter that an input method
// uses to confirm its composition (Chinese, Japanese and Korean input).

/** What a key event tells of a composition, in the DOM's and React's forms. */
export interface ComposingKeyEvent {
  keyCode?: number;
  isComposing?: boolean;
  nativeEvent?: { isComposing?: boolean };
}

/** Key code the web view reports for every key an input method takes. */
const IME_PROCESS_KEY = 229;

/**
 * True while the key belongs to a composition: the field's own flag (from
 * its compositionstart/compositionend), the event's mark, or key code 229
 * (the Enter that ends a composition carries it in some web views).
 */
export function isComposingKey(event: ComposingKeyEvent, composing: boolean): boolean {
  return (
    composing ||
    event.isComposing === true ||
    event.nativeEvent?.isComposing === true ||
    event.keyCode === IME_PROCESS_KEY
  );
}
