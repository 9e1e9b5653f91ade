import { Send } from "lucide-react";
import type { ClipboardEvent, CompositionEvent, KeyboardEvent, Ref } from "react";
import { Icon } from "../Icon";

export interface NoteComposerProps {
  showTitle?: boolean;
  title?: string;
  onTitleChange?: (title: string) => void;
  titlePlaceholder?: string;
  note: string;
  onNoteChange: (note: string) => void;
  notePlaceholder?: string;
  textareaRef?: Ref<HTMLTextAreaElement>;
  rows?: number;
  /** The send button is disabled. */
  disabled?: boolean;
  /** The fields take no input (while a note is being saved). */
  locked?: boolean;
  helperText?: string;
  showHelper?: boolean;
  onPaste?: (event: ClipboardEvent<HTMLTextAreaElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLTextAreaElement>) => void;
  onCompositionStart?: (event: CompositionEvent<HTMLTextAreaElement>) => void;
  onCompositionEnd?: (event: CompositionEvent<HTMLTextAreaElement>) => void;
  onSubmit: () => void;
}

/**
 * A title field (with `showTitle`), a note text area and a send button at its
 * lower right. The send button is marked active while the note holds more
 * than white space. Keys (Enter to send) are the page's, through `onKeyDown`.
 */
export function NoteComposer({
  showTitle = false,
  title = "",
  onTitleChange,
  titlePlaceholder,
  note,
  onNoteChange,
  notePlaceholder,
  textareaRef,
  rows = 3,
  disabled = false,
  locked = false,
  helperText,
  showHelper = false,
  onPaste,
  onKeyDown,
  onCompositionStart,
  onCompositionEnd,
  onSubmit,
}: NoteComposerProps) {
  const hasText = note.trim() !== "";
  return (
    <div className="plx-note-composer">
      {showTitle ? (
        <input
          className="plx-note-composer-title"
          value={title}
          readOnly={locked}
          placeholder={titlePlaceholder}
          onChange={(e) => onTitleChange?.(e.target.value)}
        />
      ) : null}
      <div className="plx-note-composer-body">
        <textarea
          ref={textareaRef}
          className="plx-note-composer-input"
          value={note}
          rows={rows}
          readOnly={locked}
          aria-busy={locked}
          placeholder={notePlaceholder}
          onChange={(e) => onNoteChange(e.target.value)}
          onPaste={onPaste}
          onKeyDown={onKeyDown}
          onCompositionStart={onCompositionStart}
          onCompositionEnd={onCompositionEnd}
        />
        <button
          type="button"
          className="plx-note-composer-send"
          data-active={hasText ? "true" : "false"}
          disabled={disabled}
          onClick={onSubmit}
        >
          <Icon icon={Send} size="sm" />
        </button>
      </div>
      {showHelper && helperText ? <div className="plx-note-composer-helper">{helperText}</div> : null}
    </div>
  );
}
