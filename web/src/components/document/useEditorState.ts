import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { editCaretOffset } from "../markdown/prepare";
import { fileNameOf } from "../list/file-name";
import { useKeptEditsStore, type EditorDocument } from "../../stores";
import { editorTransitions, IDLE_EDITOR, isEditorDirty } from "./editor-state";
import { askDiscardEdits, askOverwriteChangedFile } from "./questions";
import { saveUnlessChanged, type GuardedSaveResult } from "./save-document";

export interface EditorStateOptions {
  /** The text editing starts from (as a rule the raw file text). */
  sourceContent: string;
  /** The editor's text area, focused when editing starts. */
  inputRef?: RefObject<HTMLTextAreaElement | null>;
  focusDelayMs?: number;
  clearContentOnCancel?: boolean;
  clearContentOnComplete?: boolean;
}

export interface StartEditingOptions {
  enabled?: boolean;
  content?: string;
  /** The text the edit started from, when not `content` (an edit kept from an earlier run). */
  startContent?: string;
  splitPreview?: boolean;
  focus?: boolean;
  focusDelayMs?: number;
}

export interface EditorState {
  editing: boolean;
  editContent: string;
  splitPreview: boolean;
  /** The text differs from the one the edit started from. */
  dirty: boolean;
  setEditContent: (content: string) => void;
  startEditing: (options?: StartEditingOptions) => void;
  /** Ends the edit without saving; asks first when it is dirty. Resolves false when the user kept it. */
  cancel: (content?: string) => Promise<boolean>;
  /** Ends the edit after a save. */
  complete: (content?: string) => void;
  /** After a save while the edit goes on: see `editorTransitions.saved`. */
  continueAfterSave: (written: string, stored: string) => void;
  /** Ends any edit at once (the question, if any, was asked before). */
  reset: (content?: string) => void;
  toggleSplitPreview: (options?: Omit<StartEditingOptions, "splitPreview">) => void;
  /** True when the edit may be dropped: not dirty, or the user agreed. */
  confirmDiscard: () => Promise<boolean>;
  /**
   * Saves through `write` unless the file changed since the edit started
   * (read through `read`); then the user chooses overwrite or cancel.
   */
  saveChecked: <R>(read: () => Promise<string>, write: () => Promise<R>) => Promise<GuardedSaveResult<R>>;
  /**
   * Asks whether the edited file, changed meanwhile, is overwritten (true),
   * naming it, over this editor's page.
   */
  confirmOverwrite: () => Promise<boolean>;
  /** Shows this editor's page in the window: a question about its document is asked over it. */
  bringForward: () => void;
  /** Names the document being edited and the page's save of it (null while none is shown). */
  attachDocument: (document: EditorDocument | null) => void;
}

// The window's record of unsaved edits, which every editor keeps informed.
const edits = () => useKeptEditsStore.getState();

/**
 * The editing state of one detail pane. While it holds unsaved text it is
 * listed in the window's dirty-editor registry.
 */
export function useEditorState(options: EditorStateOptions): EditorState {
  const latest = useRef(options);
  latest.current = options;
  const [state, setState] = useState(IDLE_EDITOR);
  const stateRef = useRef(state);
  stateRef.current = state;
  const [identity] = useState(() => ({}));
  const dirty = isEditorDirty(state);

  useEffect(() => {
    edits().setEditorText(identity, state.editing ? { content: state.editContent, startContent: state.startContent } : null);
    edits().setEditorDirty(identity, dirty);
  }, [identity, dirty, state]);
  useEffect(() => () => edits().forgetEditor(identity), [identity]);

  // A new edit's caret stands after the front matter (read from the field
  // itself, which holds the edit's text by then). On a busy machine the user
  // may be quicker than the delay: a field they have put the focus in (and
  // moved the caret, selected or typed there) or whose text changed since the
  // edit began is theirs, and the caret is not moved under them.
  const focus = useCallback((delay: number | undefined, begun: string) => {
    setTimeout(() => {
      const field = latest.current.inputRef?.current;
      if (!field || document.activeElement === field || stateRef.current.editContent !== begun) return;
      field.focus();
      const caret = editCaretOffset(field.value);
      field.setSelectionRange(caret, caret);
    }, delay ?? latest.current.focusDelayMs ?? 0);
  }, []);

  const startEditing = useCallback(
    ({ enabled = true, content, startContent, splitPreview = false, focus: wantFocus = true, focusDelayMs }: StartEditingOptions = {}) => {
      if (!enabled) return;
      const begun = content ?? latest.current.sourceContent;
      setState(editorTransitions.start(begun, splitPreview, startContent));
      if (wantFocus) focus(focusDelayMs, begun);
    },
    [focus],
  );

  const confirm = useCallback(() => edits().confirmDiscard(askDiscardEdits, identity), [identity]);

  // An edit that ends is clean at once for the window (an open that follows
  // in the same turn asks nothing), before the state shows it.
  const cancel = useCallback(
    async (content?: string) => {
      if (!(await confirm())) return false;
      edits().setEditorDirty(identity, false);
      setState((s) => editorTransitions.finish(s, content, latest.current.clearContentOnCancel ?? false));
      return true;
    },
    [confirm],
  );

  const complete = useCallback((content?: string) => {
    edits().setEditorDirty(identity, false);
    setState((s) => editorTransitions.finish(s, content, latest.current.clearContentOnComplete ?? false));
  }, []);

  const continueAfterSave = useCallback(
    (written: string, stored: string) => setState((s) => editorTransitions.saved(s, written, stored)),
    [],
  );

  const reset = useCallback((content = "") => {
    edits().setEditorDirty(identity, false);
    setState(editorTransitions.reset(content));
  }, []);

  const toggleSplitPreview = useCallback(
    ({ enabled = true, content, focus: wantFocus = true, focusDelayMs }: Omit<StartEditingOptions, "splitPreview"> = {}) => {
      if (!enabled) return;
      const wasEditing = stateRef.current.editing;
      const begun = content ?? latest.current.sourceContent;
      setState((s) => editorTransitions.toggleSplitPreview(s, begun));
      if (!wasEditing && wantFocus) focus(focusDelayMs, begun);
    },
    [focus],
  );

  const setEditContent = useCallback((content: string) => setState((s) => editorTransitions.change(s, content)), []);

  const bringForward = useCallback(() => edits().editorDocument(identity)?.bringForward(), [identity]);

  // A save that asks may come from elsewhere (Quit's "Save all"): the
  // question names the file and shows the editor it is about.
  const confirmOverwrite = useCallback(() => {
    const document = edits().editorDocument(identity);
    document?.bringForward();
    return askOverwriteChangedFile(document ? fileNameOf(document.filePath) : "");
  }, [identity]);

  const saveChecked = useCallback(
    <R,>(read: () => Promise<string>, write: () => Promise<R>) =>
      saveUnlessChanged({
        read,
        write,
        startContent: stateRef.current.startContent,
        confirmOverwrite,
      }),
    [confirmOverwrite],
  );

  const attachDocument = useCallback((document: EditorDocument | null) => edits().setEditorDocument(identity, document), [identity]);

  return {
    editing: state.editing,
    editContent: state.editContent,
    splitPreview: state.splitPreview,
    dirty,
    setEditContent,
    startEditing,
    cancel,
    complete,
    continueAfterSave,
    reset,
    toggleSplitPreview,
    confirmDiscard: confirm,
    saveChecked,
    confirmOverwrite,
    bringForward,
    attachDocument,
  };
}
