import { Eye, FolderInput } from "lucide-react";
import { useRef } from "react";
import {
  ClipThumbnail,
  DocumentListPage,
  EmptyState,
  ListDocumentView,
  PagedFileRow,
  PagedListBody,
  PaneHeader,
  RefreshButton,
  useDocumentList,
  usePendingOpenPath,
} from "../../components";
import { useI18n, useRerenderEvery } from "../../i18n";

export interface ImportsPageProps {
  /** The page is the one shown. */
  active: boolean;
  onFocusSidebar?: () => void;
  enterTrigger?: number;
}

/** The documents imported into the repository, newest first, with the chosen one rendered. */
export function ImportsPage({ active }: ImportsPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(active);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const page = useDocumentList({
    active,
    folder: "imports",
    reloadWhenShown: true,
    preventConcurrentLoads: true,
    editorRef,
    editFromRaw: true,
    afterSave: "continue",
    savedText: () => t("externalFiles.saved"),
    remove: { confirm: t("imports.deleteConfirm"), deleted: t("imports.deleted") },
  });
  const { list, detail, path } = page;

  // After a drop import: the file opens once the list has been read again.
  usePendingOpenPath("imports", (pending) => void list.loadFiles().then(() => detail.openFile(pending, true)));

  return (
    <DocumentListPage
      panelKey="imports"
      header={<PaneHeader icon={FolderInput} title={t("imports.title")} actions={<RefreshButton onClick={page.refresh} />} />}
      list={
        <PagedListBody list={list} loadingText={t("common.loading")} empty={<EmptyState compact icon={FolderInput} title={t("imports.empty")} />}>
          {list.files.map((entry) => (
            <PagedFileRow
              key={entry.path}
              entry={entry}
              list={list}
              detail={detail}
              media={entry.preview_image ? <ClipThumbnail path={entry.preview_image} version={entry.preview_image_version} selected={entry.path === path} /> : undefined}
              title={entry.name}
              preview={entry.preview_image ? undefined : entry.preview}
            />
          ))}
        </PagedListBody>
      }
      detail={
        path ? (
          <ListDocumentView
            model={page}
            active={active}
            sourceType="import"
            editTitle={t("common.edit")}
            saveTitle={t("common.save")}
            saveTone="accent"
            saveDisabled={page.saving}
            cancelTitle={t("common.preview")}
            cancelIcon={Eye}
            textareaRef={editorRef}
            minHeight={320}
          />
        ) : null
      }
      emptyDetail={<EmptyState full icon={FolderInput} title={t("imports.selectOrDrop")} />}
    />
  );
}
