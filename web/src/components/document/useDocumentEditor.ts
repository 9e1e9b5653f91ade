import { useDocumentDetailState, type DocumentDetail, type DocumentDetailOptions } from "../list/useDocumentDetailState";
import { useFollowFileOnDisk } from "./useFollowFileOnDisk";
import { useEditorState, type EditorState, type EditorStateOptions } from "./useEditorState";

export interface DocumentEditorOptions {
  /** How the detail opens, shows and closes documents; the editor's part is added here. */
  detail?: Omit<DocumentDetailOptions, "confirmDiscard" | "resetEditor">;
  editor?: Omit<EditorStateOptions, "sourceContent">;
  /** A save of the page is running: the file on disk is not followed meanwhile. */
  isBusy?: () => boolean;
  /** The file's text for an edit's text (default: the same). */
  fileText?: (edit: string) => string;
}

/**
 * The open document of a detail pane and its editor, tied together: another
 * document opens, and the pane closes, only after an unsaved edit was given up;
 * each open or close resets the editor; an edit starts from the text shown; a
 * change of the file on disk reloads it, or asks during an unsaved edit.
 */
export function useDocumentEditor(options: DocumentEditorOptions = {}): { detail: DocumentDetail; editor: EditorState } {
  const detail = useDocumentDetailState({
    ...options.detail,
    confirmDiscard: () => editor.confirmDiscard(),
    resetEditor: (content) => editor.reset(content),
  });
  const editor = useEditorState({ focusDelayMs: 50, ...options.editor, sourceContent: detail.fileContent });
  useFollowFileOnDisk(detail, editor, { isBusy: options.isBusy, fileText: options.fileText });
  return { detail, editor };
}
