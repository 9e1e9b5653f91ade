import { useDocumentDetailState, type DocumentDetail, type DocumentDetailOptions } from "../list/useDocumentDetailState";
import { useEditorState, type EditorState, type EditorStateOptions } from "./useEditorState";

export interface DocumentEditorOptions {
  /** How the detail opens, shows and closes documents; the editor's part is added here. */
  detail?: Omit<DocumentDetailOptions, "confirmDiscard" | "resetEditor">;
  editor?: Omit<EditorStateOptions, "sourceContent">;
}

/**
 * The open document of a detail pane and its editor, tied together: another
 * document opens, and the pane closes, only after an unsaved edit was given up;
 * each open or close resets the editor; an edit starts from the text shown.
 */
export function useDocumentEditor(options: DocumentEditorOptions = {}): { detail: DocumentDetail; editor: EditorState } {
  const detail = useDocumentDetailState({
    ...options.detail,
    confirmDiscard: () => editor.confirmDiscard(),
    resetEditor: (content) => editor.reset(content),
  });
  const editor = useEditorState({ focusDelayMs: 50, ...options.editor, sourceContent: detail.fileContent });
  return { detail, editor };
}
