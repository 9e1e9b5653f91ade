import { ExternalLink, FilePlus, Trash2 } from "lucide-react";
import { useEffect } from "react";
import { ActionButton, DocumentEditor, FileDetailToolbar, LoadingState, PathTitle, returnToEdit } from "../../components";
import { useI18n } from "../../i18n";
import type { KeptEditEntry } from "../../stores";
import { situationLine, type KeptEditSituation } from "./kept-edits-rules";
import { useKeptEdit } from "./useKeptEdit";

export interface KeptEditDetailProps {
  entry: KeptEditEntry;
  /** The entry shown on the page (the others stay mounted, hidden, with their editors). */
  selected: boolean;
  /** The page is shown. */
  active: boolean;
  /** What the detail found of the edit's file, each time that changes. */
  onSituation: (id: number, situation: KeptEditSituation) => void;
  /** Makes the entry `id` the one shown. */
  onShow: (id: number) => void;
}

/** One kept edit: its toolbar, the line that says what became of its file, and its editor (or its file's actions). */
export function KeptEditDetail({ entry, selected, active, onSituation, onShow }: KeptEditDetailProps) {
  const t = useI18n((s) => s.t);
  const desktopText = useI18n((s) => s.desktopText);
  const model = useKeptEdit(entry, selected, () => onShow(entry.id));
  const { situation, editor, largeActions } = model;
  useEffect(() => onSituation(entry.id, situation), [situation]);
  const [key, ...args] = situationLine(situation);
  const line = (
    <p className="plx-kept-edit-line" role="note">
      {/* A reason the desktop side gave (why a note cannot be read) in the window's language. */}
      {t(key, ...args.map((arg) => (typeof arg === "string" ? desktopText(arg) : arg)))}
    </p>
  );
  return (
    <div className="plx-kept-edit" data-kept-edit={entry.id} hidden={!selected}>
      <FileDetailToolbar
        active={active && selected}
        title={<PathTitle path={model.filePath} />}
        titleText={model.filePath}
        editing={editor.editing}
        onReturnToEdit={() => returnToEdit(model.editorRef.current)}
        onSave={editor.editing ? model.save : undefined}
        onCancel={editor.editing ? model.discard : undefined}
        saveTone="accent"
        saveTitle={t("common.save")}
        cancelTitle={t("common.discard")}
        cancelIcon={Trash2}
        actionsAfterEdit={[
          { key: "save-as-new-note", title: t("keptEdits.saveAsNewNote"), icon: FilePlus, onClick: model.saveAsNewNote, hidden: !editor.editing },
        ]}
      />
      {line}
      {largeActions ? (
        <div className="plx-kept-edit-actions">
          <ActionButton variant="primary" icon={ExternalLink} onClick={largeActions.openElsewhere}>
            {t("keptEdits.openElsewhere")}
          </ActionButton>
          <ActionButton icon={FilePlus} onClick={() => void largeActions.saveAsNewNote()}>
            {t("keptEdits.saveAsNewNote")}
          </ActionButton>
          <ActionButton variant="ghost" tone="danger" icon={Trash2} onClick={() => void largeActions.discard()}>
            {t("common.discard")}
          </ActionButton>
        </div>
      ) : editor.editing ? (
        <DocumentEditor
          editing
          reader={null}
          value={editor.editContent}
          onChange={editor.setEditContent}
          onSave={model.save}
          onCancel={model.discard}
          unsaved={editor.dirty}
          filePath={model.filePath}
          textareaRef={model.editorRef}
        />
      ) : (
        <LoadingState compact text={t("keptEdits.opening")} />
      )}
    </div>
  );
}
