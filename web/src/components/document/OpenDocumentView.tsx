import { Trash2, type LucideIcon } from "lucide-react";
import type { ClipboardEvent, RefObject } from "react";
import { useI18n } from "../../i18n";
import type { DocumentDetail } from "../list/useDocumentDetailState";
import { fileNameOf } from "../list/file-name";
import { MarkdownView } from "../markdown/MarkdownView";
import { EditableDocument } from "./EditableDocument";
import { FavoriteToggle } from "./FavoriteToggle";
import type { ToolbarAction } from "./FileDetailToolbar";
import { FileMoreMenu } from "./FileMoreMenu";
import { PathTitle } from "./PathTitle";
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
  /** The page's save; a promise tells when it ended. */
  onSave: () => unknown;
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
    <EditableDocument
      editor={editor}
      toolbar={{
        active,
        title: <PathTitle path={path} />,
        titleText: path,
        onBack: () => void detail.clearDetail(),
        onRefresh: props.onRefresh,
        editTitle: props.editTitle,
        saveTitle: props.saveTitle,
        saveTone: props.saveTone,
        saveDisabled: props.saveDisabled,
        cancelTitle: props.cancelTitle,
        cancelIcon: props.cancelIcon,
        metadata: <FavoriteToggle active={active} relPath={path} title={name} sourceType={props.sourceType} />,
        actionsAfterEdit: [...deleteAction, ...actions],
      }}
      editable={editable}
      canSplit={editable}
      onSave={props.onSave}
      onCancel={cancel}
      more={<FileMoreMenu active={active} relPath={path} exportContent={content} exportTitle={name} />}
      reader={<MarkdownView content={content} filePath={path} />}
      filePath={path}
      onPaste={props.onPaste}
      textareaRef={props.textareaRef}
      minHeight={props.minHeight}
    />
  );
}
