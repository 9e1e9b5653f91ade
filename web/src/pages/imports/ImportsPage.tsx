import { Eye, FolderInput } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type NoteEntry } from "../../bridge";
import {
  confirmAndRemove,
  ClipThumbnail,
  DetailPane,
  EmptyState,
  ListDetailPage,
  ListPaneSurface,
  OpenDocumentView,
  PagedFileRow,
  PagedListBody,
  PaneHeader,
  RefreshButton,
  saveRepositoryEdit,
  useDocumentEditor,
  useFileListReader,
  usePagedFileList,
  usePendingOpenPath,
} from "../../components";
import { showToast } from "../../components/toast";
import { useI18n, useRerenderEvery } from "../../i18n";

export interface ImportsPageProps {
  /** The page is the one shown. */
  active: boolean;
  onFocusSidebar?: () => void;
  enterTrigger?: number;
}

const loadImports = (offset: number, limit: number) => invoke("list_files_page", { folder: "imports", offset, limit });

/** The documents imported into the repository, newest first, with the chosen one rendered. */
export function ImportsPage({ active }: ImportsPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  const list = usePagedFileList<NoteEntry>({ loadPage: loadImports, preventConcurrentLoads: true });
  const { detail, editor } = useDocumentEditor({
    detail: { resetEditorContent: (raw) => raw, onOpened: (path) => list.scrollRowIntoView(path) },
    editor: { inputRef: editorRef },
  });
  const path = detail.selectedFile;

  useEffect(() => {
    if (active) void list.loadFiles();
  }, [active]);

  // After a drop import: the file opens once the list has been read again.
  usePendingOpenPath("imports", (pending) => void list.loadFiles().then(() => detail.openFile(pending, true)));

  useFileListReader({ active, folder: "imports", list, detail });

  const refresh = useCallback(() => {
    void list.loadFiles();
    if (path && !editor.editing) void detail.openFile(path);
  }, [path, editor.editing]);

  const save = async () => {
    if (!path || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const content = editor.editContent;
    try {
      if (!(await saveRepositoryEdit(editor, path, content))) return;
      detail.setContent(content);
      showToast(t("externalFiles.saved"));
      // The edit goes on from the file as stored (its front matter is stamped).
      const stored = await detail.reread(path);
      if (stored !== null) editor.continueAfterSave(content, stored);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const remove = async () => {
    if (!path || !(await confirmAndRemove(t("imports.deleteConfirm"), () => invoke("delete_note", { filePath: path })))) return;
    editor.reset();
    await detail.clearDetail();
    showToast(t("imports.deleted"));
    void list.loadFiles();
  };

  const left = (
    <ListPaneSurface>
      <PaneHeader
        icon={FolderInput}
        title={t("imports.title")}
        actions={<RefreshButton onClick={refresh} />}
      />
      <PagedListBody list={list} loadingText={t("common.loading")} empty={<EmptyState compact icon={FolderInput} title={t("imports.empty")} />}>
        {list.files.map((entry) => (
          <PagedFileRow
            key={entry.path}
            entry={entry}
            list={list}
            detail={detail}
            media={entry.preview_image ? <ClipThumbnail path={entry.preview_image} selected={entry.path === path} /> : undefined}
            title={entry.name}
            preview={entry.preview_image ? undefined : entry.preview}
          />
        ))}
      </PagedListBody>
    </ListPaneSurface>
  );

  const right = (
    <DetailPane>
      {path ? (
        <OpenDocumentView
          active={active}
          path={path}
          detail={detail}
          editor={editor}
          sourceType="import"
          onSave={() => void save()}
          onRefresh={refresh}
          onDelete={() => void remove()}
          editTitle={t("common.edit")}
          saveTitle={t("common.save")}
          saveTone="accent"
          saveDisabled={saving}
          cancelTitle={t("common.preview")}
          cancelIcon={Eye}
          textareaRef={editorRef}
          minHeight={320}
        />
      ) : (
        <EmptyState full icon={FolderInput} title={t("imports.selectOrDrop")} />
      )}
    </DetailPane>
  );

  return <ListDetailPage panelKey="imports" left={left} right={right} />;
}
