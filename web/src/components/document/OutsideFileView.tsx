import type { LucideIcon } from "lucide-react";
import type { RefObject } from "react";
import { useI18n } from "../../i18n";
import { LoadingState } from "../controls/states";
import { MarkdownView } from "../markdown/MarkdownView";
import { EditableDocument } from "./EditableDocument";
import { FavoriteToggle } from "./FavoriteToggle";
import type { ToolbarAction } from "./FileDetailToolbar";
import { PathTitle } from "./PathTitle";
import { FileMoreMenu } from "./FileMoreMenu";
import type { EditorState } from "./useEditorState";

export interface OutsideFileViewProps {
  /** The page is shown: the toolbar's shortcuts work. */
  active: boolean;
  /** The file name: the favorite's and the PDF's title. */
  name: string;
  /** The toolbar's title (a path shows its file name first) and its tooltip. */
  title: string;
  titleText: string;
  /** The file on this device; empty until known (no star, no menu). */
  absolutePath: string;
  /** Rendered as Markdown and offered the split preview and Export PDF; else shown as plain text. */
  markdown: boolean;
  /** The text as read. */
  text: string;
  reading: boolean;
  /** A reading failure, shown in place of the text. */
  error: string;
  editor: EditorState;
  onBack: () => void;
  onRefresh: () => void;
  refreshDisabled?: boolean;
  /** The page's save; a promise tells when it ended. */
  onSave: () => unknown;
  saving: boolean;
  editTitle: string;
  saveTitle: string;
  editDisabled?: boolean;
  /** Leaves edit mode: a cancel by default, or another button (a "Preview"). */
  onLeaveEdit: () => void;
  leaveTitle: string;
  leaveIcon?: LucideIcon;
  actionsBeforeEdit?: ToolbarAction[];
  actionsAfterEdit?: ToolbarAction[];
  canReveal?: boolean;
  density?: "default" | "compact";
  textareaRef?: RefObject<HTMLTextAreaElement | null>;
}

/**
 * A file outside the repository in a detail pane: the toolbar (back, refresh,
 * star, page actions, edit/save, more) over the reader, the plain-text view
 * or the editor. The favorite and the more menu work on the absolute path.
 */
export function OutsideFileView(props: OutsideFileViewProps) {
  const { active, name, absolutePath, markdown, text, editor, reading, error } = props;
  const t = useI18n((s) => s.t);
  const imagesFrom = absolutePath || props.titleText;
  const reader = markdown ? (
    <MarkdownView content={text} filePath={imagesFrom} />
  ) : (
    <pre className="plx-mono-block plx-outside-file-text">{text}</pre>
  );
  return (
    <EditableDocument
      editor={editor}
      toolbar={{
        active,
        density: props.density,
        title: <PathTitle path={props.title} />,
        titleText: props.titleText,
        onBack: props.onBack,
        onRefresh: props.onRefresh,
        refreshDisabled: props.refreshDisabled,
        editDisabled: props.editDisabled,
        saveDisabled: props.saving,
        saveTone: "accent",
        editTitle: props.editTitle,
        saveTitle: props.saveTitle,
        cancelTitle: props.leaveTitle,
        cancelIcon: props.leaveIcon,
        metadata: absolutePath ? <FavoriteToggle active={active} absolutePath={absolutePath} title={name} sourceType="external" /> : null,
        actionsBeforeEdit: props.actionsBeforeEdit,
        actionsAfterEdit: props.actionsAfterEdit,
      }}
      canSplit={markdown}
      onSave={props.onSave}
      onCancel={props.onLeaveEdit}
      more={
        absolutePath ? (
          <FileMoreMenu
            active={active}
            absolutePath={absolutePath}
            canReveal={props.canReveal}
            canExportPdf={markdown}
            exportContent={text}
            exportTitle={name}
          />
        ) : null
      }
      reader={reader}
      placeholder={
        reading ? (
          <LoadingState compact text={t("dashboard.loading")} />
        ) : error ? (
          <div className="plx-detail-scroll">
            <div className="plx-detail-surface plx-outside-file-error">{error}</div>
          </div>
        ) : null
      }
      filePath={imagesFrom}
      textareaRef={props.textareaRef}
      minHeight={240}
    />
  );
}
