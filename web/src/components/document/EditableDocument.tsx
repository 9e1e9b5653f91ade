import { useEffect, useRef, type ClipboardEvent, type ReactNode, type RefObject } from "react";
import { DocumentEditor, returnToEdit } from "./DocumentEditor";
import { FileDetailToolbar, type FileDetailToolbarProps } from "./FileDetailToolbar";
import { usePageForward } from "./page-forward";
import type { EditorState } from "./useEditorState";

/** The toolbar props the editor state decides. */
type EditingToolbarKeys = "editing" | "onEdit" | "onSave" | "onCancel" | "splitPreview" | "onToggleSplitPreview" | "more";

export interface EditableDocumentProps {
  editor: EditorState;
  /** The rest of the toolbar: title, back, refresh, favorite, page actions, the edit buttons' titles. */
  toolbar: Omit<FileDetailToolbarProps, EditingToolbarKeys>;
  /** Offers edit, save and cancel in the toolbar (default true). */
  editable?: boolean;
  /** Offers the split preview while editing. */
  canSplit: boolean;
  /** The page's save; a promise tells when it ended (Quit's "Save all" waits for it). */
  onSave: () => unknown;
  onCancel: () => void;
  /** As a rule the `FileMoreMenu`; hidden while editing. */
  more?: ReactNode;
  /** Shown while not editing. */
  reader: ReactNode;
  /** Shown in place of the reader or the editor: a loading or failure state. */
  placeholder?: ReactNode;
  /** The document's path, for the images of the reader and the preview. */
  filePath: string;
  onPaste?: (event: ClipboardEvent<HTMLTextAreaElement>) => void;
  textareaRef?: RefObject<HTMLTextAreaElement | null>;
  minHeight?: number;
}

/**
 * A document in a detail pane that the user may edit: the detail toolbar and,
 * below it, the reader or the text area, both driven by one editor state
 * (edit, save, cancel, the split preview, the more menu out of the way while
 * editing).
 */
export function EditableDocument(props: EditableDocumentProps) {
  const { editor, editable = true, canSplit, onCancel } = props;
  const save = useRef(props.onSave);
  save.current = props.onSave;
  const onSave = () => void save.current();
  // The text area, for the edit key's way back into it; the page may hold it too.
  const text = useRef<HTMLTextAreaElement | null>(null);
  const setText = (field: HTMLTextAreaElement | null) => {
    text.current = field;
    if (props.textareaRef) props.textareaRef.current = field;
  };

  // The window knows which document this editor edits, how the page saves
  // it and how it comes into view.
  const bringForward = usePageForward();
  useEffect(() => {
    editor.attachDocument(editable ? { filePath: props.filePath, save: () => save.current(), bringForward } : null);
  }, [editor.attachDocument, editable, props.filePath, bringForward]);
  useEffect(() => () => editor.attachDocument(null), [editor.attachDocument]);

  return (
    <>
      <FileDetailToolbar
        {...props.toolbar}
        editing={editor.editing}
        onEdit={editable ? () => editor.startEditing() : undefined}
        onReturnToEdit={editable ? () => returnToEdit(text.current) : undefined}
        onSave={editable ? onSave : undefined}
        onCancel={editable ? onCancel : undefined}
        splitPreview={editor.splitPreview}
        onToggleSplitPreview={canSplit ? () => editor.toggleSplitPreview() : undefined}
        more={editor.editing ? null : props.more}
      />
      {props.placeholder ?? (
        <DocumentEditor
          editing={editor.editing}
          reader={props.reader}
          value={editor.editContent}
          onChange={editor.setEditContent}
          onSave={onSave}
          onCancel={onCancel}
          unsaved={editor.dirty}
          onPaste={props.onPaste}
          filePath={props.filePath}
          splitPreview={editor.splitPreview}
          supportsSplitPreview={canSplit}
          textareaRef={setText}
          minHeight={props.minHeight}
          selectable
        />
      )}
    </>
  );
}
