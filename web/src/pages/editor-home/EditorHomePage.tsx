import { File, FilePlus, Folder, FolderOpen, FolderPlus, Plus, Trash2, ArrowUp } from "lucide-react";
import {
  ActionButton,
  DocumentListPage,
  EmptyState,
  FileListItem,
  fileNameOf,
  ListPaneBody,
  LoadingState,
  OutsideFileView,
  PaneHeader,
  RefreshButton,
  SegmentedChoice,
  WindowedRows,
} from "../../components";
import { useI18n } from "../../i18n";
import type { EditorOpenTarget } from "../page-types";
import { EDITOR_ROOTS, isMarkdownName, locationText, locationTooltip, parentFolder, rootExists, rootPath } from "./editor-home-rules";
import { useEditorHomePage } from "./useEditorHomePage";
import "./editor-home.css";

export interface EditorHomePageProps {
  /** The page is the one shown. */
  active: boolean;
  /** A file to show, handed over by the root view. */
  openTarget?: EditorOpenTarget | null;
  onOpenTargetConsumed?: () => void;
}

/**
 * A small file browser and editor over the assistants' own folders and the
 * drafts folder. Every path it sends is relative to the shown root; the
 * commands refuse any that leaves it.
 */
export function EditorHomePage({ active, openTarget = null, onOpenTargetConsumed }: EditorHomePageProps) {
  const t = useI18n((s) => s.t);
  const page = useEditorHomePage(active, openTarget, onOpenTargetConsumed);
  const { roots, root, folder, entries, listing, listError, highlighted, openRel, text, editor } = page;
  const exists = rootExists(roots ?? null, root);
  const rootAbsolute = rootPath(roots ?? null, root);
  const anonymous = root === "anonymous";

  const listState = !exists && roots !== undefined ? (
    <EmptyState compact icon={FolderOpen} title={rootAbsolute} description={t("editorHome.missingDir")} />
  ) : listing && entries.length === 0 ? (
    <LoadingState compact text={t("dashboard.loading")} />
  ) : listError ? (
    <div className="plx-editor-home-error">{listError}</div>
  ) : entries.length === 0 ? (
    <EmptyState compact icon={FolderOpen} title={t(anonymous ? "editorHome.emptyAnonymous" : "editorHome.emptyDir")} />
  ) : null;
  const marked = highlighted ?? openRel;
  const listBody = listState ? (
    <ListPaneBody>{listState}</ListPaneBody>
  ) : (
    <WindowedRows
      items={entries}
      keyOf={(entry) => entry.rel_path}
      kindOf={(entry) => (entry.is_dir ? "folder" : "file")}
      estimatedHeight={48}
      focusKey={highlighted}
      resetKey={`${root}:${folder}`}
      renderRow={(entry) => (
        <FileListItem
          icon={entry.is_dir ? Folder : File}
          title={entry.name}
          subtitle={entry.is_dir ? t("editorHome.folder") : undefined}
          active={entry.rel_path === marked}
          onClick={() => {
            page.setHighlighted(entry.rel_path);
            void page.activate({ rel: entry.rel_path, isDir: entry.is_dir });
          }}
        />
      )}
    />
  );

  const header = (
    <PaneHeader
      icon={FolderOpen}
      title={t("editorHome.title")}
      actions={
        <RefreshButton onClick={() => void page.refresh()} />
      }
    />
  );
  const controls = (
    <div className="plx-editor-home-controls">
      <SegmentedChoice
        className="plx-editor-home-roots"
        options={EDITOR_ROOTS.map((info) => ({ id: info.id, label: t(info.label) }))}
        active={root}
        onChoose={(id) => void page.switchRoot(id)}
        isDisabled={(id) => !rootExists(roots ?? null, id)}
      />
      <div className="plx-editor-home-path">
        {folder !== "" ? (
          <ActionButton variant="ghost" icon={ArrowUp} onClick={() => void page.enterFolder(parentFolder(folder))}>
            {t("editorHome.up")}
          </ActionButton>
        ) : null}
        <span className="plx-editor-home-location plx-mono-text" title={locationTooltip(folder, rootAbsolute)}>
          {locationText(folder, rootAbsolute)}
        </span>
      </div>
      <div className="plx-editor-home-actions">
        <ActionButton icon={FilePlus} disabled={!exists || page.creatingFile} onClick={() => void page.newFile()}>
          {t("editorHome.newFile")}
        </ActionButton>
        <ActionButton icon={FolderPlus} disabled={!exists || page.creatingFolder} onClick={() => void page.newFolder()}>
          {t("editorHome.newFolder")}
        </ActionButton>
      </div>
    </div>
  );

  const markdown = openRel !== null && isMarkdownName(openRel);
  const opened = openRel !== null ? (
    <OutsideFileView
      active={active}
      density="compact"
      name={fileNameOf(openRel)}
      title={openRel}
      titleText={page.absolutePath || openRel}
      absolutePath={page.absolutePath}
      markdown={markdown}
      text={text}
      reading={page.reading}
      error={page.readError}
      editor={editor}
      onBack={() => void page.leaveEdit().then((drop) => {
        if (drop) page.clearSelection();
      })}
      onRefresh={() => void page.refresh()}
      onSave={page.save}
      saving={page.saving}
      editTitle={t("editorHome.edit")}
      saveTitle={t("editorHome.save")}
      onLeaveEdit={() => void editor.cancel(text)}
      leaveTitle={t("editorHome.cancel")}
      actionsAfterEdit={[
        { key: "delete", title: t("common.delete"), icon: Trash2, tone: "danger", hidden: editor.editing, onClick: () => void page.remove() },
      ]}
      textareaRef={page.editorRef}
    />
  ) : null;

  return (
    <DocumentListPage
      panelKey="editor-home"
      header={header}
      aboveList={controls}
      list={listBody}
      detail={opened}
      emptyDetail={
        <EmptyState
          full
          icon={anonymous ? Plus : File}
          title={t(anonymous ? "editorHome.selectOrCreate" : "editorHome.selectFile")}
          description={t("editorHome.editableWarning")}
        />
      }
    />
  );
}
