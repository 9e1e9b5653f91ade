import { Download, Eye, FileSymlink, FileText, Trash2 } from "lucide-react";
import type { ImportResult } from "../../bridge";
import {
  ActionButton,
  Badge,
  DocumentListPage,
  EmptyState,
  FileListItem,
  ListPaneBody,
  LoadingState,
  OutsideFileView,
  PaneHeader,
  RefreshButton,
} from "../../components";
import { formatRelativeTime, useI18n, useRerenderEvery } from "../../i18n";
import type { ExternalOpenRequest } from "../page-types";
import { isExternalMarkdownName } from "./external-rules";
import { useExternalFilesPage } from "./useExternalFilesPage";

export interface ExternalFilesPageProps {
  /** The page is the one shown. */
  active: boolean;
  /** A file to open, handed over by the root view; handled once per `requestId`. */
  openTarget?: ExternalOpenRequest | null;
  onOpenTargetConsumed?: () => void;
  /** An import's result, for the root view to show the imported copy. */
  onImportResult?: (result: ImportResult) => void;
}

/**
 * The working set of text files opened from elsewhere on this device: read,
 * edit and save them in place, forget them, or import one into the
 * repository. Nothing here is committed.
 */
export function ExternalFilesPage({ active, openTarget = null, onOpenTargetConsumed, onImportResult }: ExternalFilesPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(active);
  const page = useExternalFilesPage(openTarget, onOpenTargetConsumed, onImportResult);
  const { entries, loading, openPath, text, reading, editor } = page;

  const header = (
    <PaneHeader
      icon={FileSymlink}
      title={t("externalFiles.title")}
      actions={
        <>
          <ActionButton variant="toolbar" icon={Trash2} disabled={loading || entries.length === 0} onClick={() => void page.clearAll()}>
            {t("externalFiles.clearAll")}
          </ActionButton>
          <RefreshButton onClick={() => void page.loadList()} />
        </>
      }
    />
  );
  const listBody = (
    <ListPaneBody>
      {loading && entries.length === 0 ? (
        <LoadingState compact text={t("dashboard.loading")} />
      ) : entries.length === 0 ? (
        <EmptyState compact icon={FileSymlink} title={t("externalFiles.empty")} />
      ) : (
        entries.map((entry) => (
          <FileListItem
            key={entry.file_path}
            icon={FileText}
            title={entry.file_name}
            subtitle={entry.parent_dir}
            meta={
              <>
                <span>{t("externalFiles.lastSaved", formatRelativeTime(entry.last_modified_at ?? entry.last_opened_at))}</span>
                {entry.exists ? null : <Badge tone="danger">{t("externalFiles.missing")}</Badge>}
              </>
            }
            active={entry.file_path === openPath}
            onClick={() => void page.openRow(entry.file_path)}
          />
        ))
      )}
    </ListPaneBody>
  );

  const open = entries.find((entry) => entry.file_path === openPath);
  const opened = open ? (
    <OutsideFileView
      active={active}
      name={open.file_name}
      title={open.file_name}
      titleText={open.file_path}
      absolutePath={open.file_path}
      markdown={isExternalMarkdownName(open.file_name)}
      text={text}
      reading={reading}
      error={page.readError}
      editor={editor}
      onBack={() => void editor.confirmDiscard().then((drop) => {
        if (drop) page.clearReader();
      })}
      onRefresh={() => void page.openRow(open.file_path)}
      refreshDisabled={reading}
      onSave={page.save}
      saving={page.saving}
      editTitle={t("externalFiles.edit")}
      saveTitle={t("externalFiles.save")}
      editDisabled={!open.exists}
      onLeaveEdit={() => void editor.cancel(text)}
      leaveTitle={t("common.preview")}
      leaveIcon={Eye}
      actionsBeforeEdit={[
        { key: "import", title: t("externalFiles.import"), icon: Download, disabled: page.importing, onClick: () => void page.importOpen() },
      ]}
      actionsAfterEdit={[
        { key: "forget", title: t("common.delete"), icon: Trash2, tone: "danger", hidden: editor.editing, onClick: () => void page.forget(open.file_path) },
      ]}
      canReveal={open.exists}
    />
  ) : null;

  return (
    <DocumentListPage
      panelKey="external-files"
      header={header}
      list={listBody}
      detail={opened}
      emptyDetail={<EmptyState full icon={FileSymlink} title={t("externalFiles.selectFile")} />}
    />
  );
}
