import { useEffect, useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent, type ReactNode, type Ref } from "react";
import { DetailScroll } from "../controls/panes";
import { matchesAccelerator } from "../services";
import { MarkdownBody } from "../markdown/MarkdownBody";

export interface DocumentEditorProps {
  editing: boolean;
  /** Shown while not editing: as a rule the page's `MarkdownView`. */
  reader: ReactNode;
  value: string;
  onChange: (value: string) => void;
  onSave?: () => void;
  onCancel?: () => void;
  /**
   * The text holds changes not saved: Escape then leaves the text area and
   * keeps the edit, where it ends an edit with nothing to lose. Ending an
   * edit that holds changes asks first, and a question on Escape would take
   * the keys typed after it: every key does what it says after an Escape.
   */
  unsaved?: boolean;
  onPaste?: (event: ClipboardEvent<HTMLTextAreaElement>) => void;
  /** The document's path, for the preview's images. */
  filePath?: string;
  splitPreview?: boolean;
  supportsSplitPreview?: boolean;
  textareaRef?: Ref<HTMLTextAreaElement>;
  minHeight?: number | string;
  /** A framed text area. */
  boxed?: boolean;
  selectable?: boolean;
}

// Exactly Ctrl/Cmd+S: with Shift or Alt held the key is one of the window's
// shortcuts (Ctrl+Shift+S stars the document), which reach it from here.
const SAVE_KEY = "CmdOrCtrl+S";

/**
 * Ctrl/Cmd+S saves while the focus is in the text area; Escape ends an edit
 * with nothing unsaved and leaves the text area of one with changes.
 */
function editorKeys(onSave: (() => void) | undefined, onCancel: (() => void) | undefined, unsaved: boolean) {
  return (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (matchesAccelerator(event, SAVE_KEY)) {
      event.preventDefault();
      onSave?.();
    } else if (event.key === "Escape" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      if (unsaved) event.currentTarget.blur();
      else onCancel?.();
    }
  };
}

/**
 * Puts the focus back into an edit's text area that the user left (Escape,
 * a click elsewhere, another page), with the caret or selection where it
 * was. At once, in the handler of the key that asks for it: the keys typed
 * after that key then reach the text.
 */
export function returnToEdit(field: HTMLTextAreaElement | null): void {
  if (!field || !field.isConnected || document.activeElement === field) return;
  const { selectionStart, selectionEnd, selectionDirection } = field;
  field.focus();
  field.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? undefined);
}

function scrollPosition(el: HTMLElement): number {
  const range = el.scrollHeight - el.clientHeight;
  return range > 0 ? el.scrollTop / range : 0;
}

function scrollTo(el: HTMLElement, position: number): void {
  el.scrollTop = position * Math.max(0, el.scrollHeight - el.clientHeight);
}

/**
 * The body of a detail pane: the reader, or while editing a plain text area,
 * or with the split preview the text area beside a live preview whose scroll
 * position follows it (and the other way round).
 */
export function DocumentEditor({
  editing,
  reader,
  value,
  onChange,
  onSave,
  onCancel,
  unsaved = false,
  onPaste,
  filePath,
  splitPreview = false,
  supportsSplitPreview = true,
  textareaRef,
  minHeight,
  boxed = false,
  selectable = false,
}: DocumentEditorProps) {
  const split = editing && supportsSplitPreview && splitPreview;
  const source = useRef<HTMLTextAreaElement | null>(null);
  const preview = useRef<HTMLDivElement | null>(null);
  const sync = useRef({ frame: 0, quiet: null as HTMLElement | null });

  const setTextarea = (el: HTMLTextAreaElement | null) => {
    source.current = el;
    if (typeof textareaRef === "function") textareaRef(el);
    else if (textareaRef) (textareaRef as { current: HTMLTextAreaElement | null }).current = el;
  };

  // One update per frame; the pane moved by it is left alone for one frame so
  // that the two panes do not drive each other.
  const follow = (from: HTMLElement | null, to: HTMLElement | null) => {
    if (!from || !to || sync.current.quiet === from) return;
    cancelAnimationFrame(sync.current.frame);
    sync.current.frame = requestAnimationFrame(() => {
      scrollTo(to, scrollPosition(from));
      sync.current.quiet = to;
      requestAnimationFrame(() => {
        if (sync.current.quiet === to) sync.current.quiet = null;
      });
    });
  };

  useLayoutEffect(() => {
    if (split) follow(source.current, preview.current);
  }, [value, split]);
  // The preview's text is drawn in steps, after the follow that its change
  // asked for: whenever its height changes the preview takes the text area's
  // position again, and the scroll that the change itself causes (a position
  // cut to a shorter text) moves nothing.
  const previewContent = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const content = previewContent.current;
    if (!split || !content || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(() => {
      sync.current.quiet = preview.current;
      follow(source.current, preview.current);
    });
    observer.observe(content);
    return () => observer.disconnect();
  }, [split]);
  useEffect(() => () => cancelAnimationFrame(sync.current.frame), []);

  if (!editing) return <DetailScroll selectable={selectable}>{reader}</DetailScroll>;

  const textarea = (
    <textarea
      ref={setTextarea}
      className={`plx-code-textarea${boxed ? " plx-code-editor-box" : ""}`}
      style={minHeight !== undefined ? { minHeight } : undefined}
      spellCheck={false}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={editorKeys(onSave, onCancel, unsaved)}
      onPaste={onPaste}
      onScroll={split ? () => follow(source.current, preview.current) : undefined}
    />
  );
  if (!split) {
    return (
      <div className="plx-detail-scroll plx-code-editor" data-split="false">
        {textarea}
      </div>
    );
  }
  return (
    <div className="plx-code-editor plx-document-split" data-split="true">
      {textarea}
      <div
        ref={preview}
        className="plx-document-split-preview"
        onScroll={() => follow(preview.current, source.current)}
      >
        <div ref={previewContent} className="markdown-body">
          <MarkdownBody content={value} filePath={filePath} />
        </div>
      </div>
    </div>
  );
}
