import { Trash2, type LucideIcon } from "lucide-react";
import type { ClipboardEvent, RefObject } from "react";
import { useI18n } from "../../i18n";
import type { DocumentDetail } from "../list/useDocumentDetailState";
import { fileNameOf } from "../list/file-name";
import { MarkdownView } from "../markdown/MarkdownView";
import { DocumentEditor } from "./DocumentEditor";
import { FavoriteToggle } from "./FavoriteToggle";
import { FileDetailToolbar, type ToolbarAction } from "./FileDetailToolbar";
import { FileMoreMenu } from "./FileMoreMenu";
import type { EditorState } from "./useEditorState";

export interface OpenDocumentViewProps {
  /** The page is shown: the toolbar's shortcuts work. */
  active: boolean;
  /** The open repository file. */
  path: string;
  detail: DocumentDetail;
  editor: EditorState;
  /** The text the reader and Export PDF show (default: the text as read). */
  content?: string;
  /** The favorite's source type. */
  sourceType: string;
  editable?: boolean;
  onSave: () => void;
  onRefresh: () => void;
  /** Gives the toolbar its delete action (hidden while editing). */
  onDelete?: () => void;
  /** Actions after the delete action. */
  actions?: ToolbarAction[];
  editTitle?: string;
  saveTitle?: string;
  saveTone?: "success" | "accent";
  saveDisabled?: boolean;
  cancelTitle?: string;
  cancelIcon?: LucideIcon;
  onPaste?: (event: ClipboardEvent<HTMLTextAreaElement>) => void;
  textareaRef?: RefObject<HTMLTextAreaElement | null>;
  minHeight?: number;
}

/**
 * An open repository document: the detail toolbar (back, refresh, favorite,
 * edit, delete, more) over the reader or the editor.
 */
export function OpenDocumentView(props: OpenDocumentViewProps) {
  const { active, path, detail, editor, content = detail.rawFileContent, editable = true, onDelete, actions = [] } = props;
  const t = useI18n((s) => s.t);
  const name = fileNameOf(path);
  const cancel = () => void editor.cancel();
  const deleteAction: ToolbarAction[] = onDelete
    ? [{ key: "delete", title: t("common.delete"), icon: Trash2, tone: "danger", hidden: editor.editing, onClick: onDelete }]
    : [];
  return (
    <>
      <FileDetailToolbar
        active={active}
        title={path}
        titleText={path}
        onBack={() => void detail.clearDetail()}
        onRefresh={props.onRefresh}
        editing={editor.editing}
        onEdit={editable ? () => editor.startEditing() : undefined}
        onSave={editable ? props.onSave : undefined}
        onCancel={editable ? cancel : undefined}
        editTitle={props.editTitle}
        saveTitle={props.saveTitle}
        saveTone={props.saveTone}
        saveDisabled={props.saveDisabled}
        cancelTitle={props.cancelTitle}
        cancelIcon={props.cancelIcon}
        splitPreview={editor.splitPreview}
        onToggleSplitPreview={editable ? () => editor.toggleSplitPreview() : undefined}
        metadata={<FavoriteToggle active={active} relPath={path} title={name} sourceType={props.sourceType} />}
        actionsAfterEdit={[...deleteAction, ...actions]}
        more={editor.editing ? null : <FileMoreMenu active={active} relPath={path} exportContent={content} exportTitle={name} />}
      />
      <DocumentEditor
        editing={editor.editing}
        reader={<MarkdownView content={content} filePath={path} />}
        value={editor.editContent}
        onChange={editor.setEditContent}
        onSave={props.onSave}
        onCancel={cancel}
        onPaste={props.onPaste}
        filePath={path}
        splitPreview={editor.splitPreview}
        supportsSplitPreview={editable}
        textareaRef={props.textareaRef}
        minHeight={props.minHeight}
        selectable
      />
    </>
  );
}
