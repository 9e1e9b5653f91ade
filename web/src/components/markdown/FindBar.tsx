import { ChevronDown, ChevronUp, Search, X } from "lucide-react";
import { forwardRef, useRef, type KeyboardEvent } from "react";
import { Icon } from "../Icon";

// The placeholder is a fixed English text in both interface languages.
const PLACEHOLDER = "Find in document";

interface WindowFind {
  find?: (
    text: string,
    caseSensitive: boolean,
    backwards: boolean,
    wrapAround: boolean,
    wholeWord: boolean,
    searchInFrames: boolean,
    showDialog: boolean,
  ) => boolean;
}

/** Finds the next (or previous) match of `query` in the window's visible text, from the selection. */
export function findInWindow(query: string, backwards: boolean): boolean {
  const text = query.trim();
  if (text === "") return false;
  return (window as WindowFind).find?.(text, false, backwards, true, false, true, false) ?? false;
}

export interface FindBarProps {
  query: string;
  onQueryChange: (query: string) => void;
  /** Escape: closes and keeps the query. */
  onHide: () => void;
  /** The close button: closes and clears the query. */
  onClose: () => void;
}

/** The bar at the top of a reader that searches the document's text. */
export const FindBar = forwardRef<HTMLInputElement, FindBarProps>(function FindBar(
  { query, onQueryChange, onHide, onClose },
  inputRef,
) {
  const composing = useRef(false);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      if (composing.current || event.nativeEvent.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      findInWindow(query, event.shiftKey);
    } else if (event.key === "Escape") {
      event.preventDefault();
      onHide();
    }
  };
  return (
    <div className="plx-find-bar" role="search">
      <Icon icon={Search} size="xs" tone="muted" />
      <input
        ref={inputRef}
        className="plx-find-input"
        value={query}
        placeholder={PLACEHOLDER}
        onChange={(e) => onQueryChange(e.target.value)}
        onKeyDown={onKeyDown}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
      />
      <button type="button" className="plx-icon-button" aria-label="Previous match" onClick={() => findInWindow(query, true)}>
        <Icon icon={ChevronUp} size="xs" />
      </button>
      <button type="button" className="plx-icon-button" aria-label="Next match" onClick={() => findInWindow(query, false)}>
        <Icon icon={ChevronDown} size="xs" />
      </button>
      <button type="button" className="plx-icon-button" aria-label="Close" onClick={onClose}>
        <Icon icon={X} size="xs" />
      </button>
    </div>
  );
});
