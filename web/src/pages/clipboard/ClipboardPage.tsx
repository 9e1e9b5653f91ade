import { Check, Clipboard, Copy, File, FilePlus, Image, Layers, ListChecks, Play, Save, Square, Trash2, X } from "lucide-react";
import type { PageId } from "../../bridge";
import {
  ActionButton,
  Badge,
  ClipboardPrivacyDialog,
  DocumentListPage,
  EmptyState,
  OpenDocumentView,
  PagedListBody,
  PaneHeader,
  PaneTabHeader,
  type ToolbarAction,
} from "../../components";
import { countKey, formatRelativeTime, useI18n, useRerenderEvery, type TextKey } from "../../i18n";
import { ClipRow } from "./ClipRow";
import type { ClipFilter } from "./clip-list";
import { DETAIL_COPY, useClipboardPage } from "./useClipboardPage";
import "./clipboard.css";

export interface ClipboardPageProps {
  /** The page is the one shown. */
  active: boolean;
  /** Shows another page (the notes page after saving a selection as a note). */
  onNavigate?: (page: PageId) => void;
  onFocusSidebar?: () => void;
  enterTrigger?: number;
}

const FILTERS: { id: ClipFilter; label: TextKey; icon: typeof Layers; empty: TextKey }[] = [
  { id: "all", label: "clipboard.filterAll", icon: Layers, empty: "clipboard.noClips" },
  { id: "text", label: "clipboard.filterText", icon: File, empty: "clipboard.noTextClips" },
  { id: "image", label: "clipboard.filterImage", icon: Image, empty: "clipboard.noImageClips" },
];

/** The clipboard history: watcher on and off, filters, reading, copying back, editing, deleting and joining clips. */
export function ClipboardPage({ active, onNavigate }: ClipboardPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(active);
  const page = useClipboardPage(active, onNavigate);
  const { status, watching, filter, history, detail, editor, path, selectionMode, selected, creating, deletingSelection } = page;

  const filterInfo = FILTERS.find((f) => f.id === filter) ?? FILTERS[0];
  const busy = creating || deletingSelection;
  const nothingSelected = selected.length === 0;

  const header = (
    <PaneHeader
      icon={Clipboard}
      title={t("clipboard.title")}
      extra={
        status ? <Badge tone={watching ? "success" : "muted"}>{t(watching ? "clipboard.watching" : "clipboard.stopped")}</Badge> : null
      }
      actions={
        <>
          <ActionButton
            variant="toolbar"
            icon={watching ? Square : Play}
            tone={watching ? "danger" : "success"}
            title={t(watching ? "common.stop" : "common.start")}
            aria-label={t(watching ? "common.stop" : "common.start")}
            data-testid="clipboard-watch-toggle"
            onClick={() => void page.toggleWatch()}
          />
          <ActionButton
            variant="toolbar"
            icon={Save}
            title={t("clipboard.saveCurrentClipboard")}
            aria-label={t("clipboard.saveCurrentClipboard")}
            onClick={() => void page.saveCurrentClipboard()}
          />
          <ActionButton
            variant="toolbar"
            icon={selectionMode ? X : ListChecks}
            tone={selectionMode ? "accent" : "default"}
            aria-pressed={selectionMode}
            title={t(selectionMode ? "common.cancel" : "clipboard.selectMode")}
            aria-label={t(selectionMode ? "common.cancel" : "clipboard.selectMode")}
            onClick={page.toggleSelectionMode}
          />
        </>
      }
    />
  );

  const rowsShown = history.loading ? [] : history.rows;
  const filterTabs = (
    <PaneTabHeader
      label={t("clipboard.filterLabel")}
      tabs={FILTERS.map((f) => ({ id: f.id, label: t(f.label), icon: f.icon }))}
      active={filter}
      onChange={(id) => void page.chooseFilter(id)}
    />
  );
  const listBody = (
    <PagedListBody
      list={{ ...history, files: rowsShown }}
      loadingText={t("clipboard.loading")}
      bodyRef={history.bodyRef}
      empty={
        <EmptyState
          compact
          icon={Clipboard}
          title={t(filterInfo.empty)}
          description={filter === "all" ? t("clipboard.autoCapture") : undefined}
        />
      }
    >
      {rowsShown.map((entry) => {
        const at = selected.indexOf(entry.path);
        return (
          <ClipRow
            key={entry.path}
            entry={entry}
            time={formatRelativeTime(entry.modified)}
            marked={selectionMode ? at !== -1 : entry.path === path}
            selectionMode={selectionMode}
            selectionIndex={at + 1}
            copied={page.copied === entry.path}
            copyLabel={t("clipboard.copy")}
            deleteLabel={t("clipboard.deleteClip")}
            actions={page.rowActions}
          />
        );
      })}
    </PagedListBody>
  );
  const clipCount = history.total ?? status?.clips_count ?? 0;
  const footer = selectionMode ? (
    <div className="plx-clip-selection-bar">
      <span className="plx-clip-footer-text">{t("clipboard.selectedCount", selected.length)}</span>
      <ActionButton
        icon={Trash2}
        tone="danger"
        disabled={nothingSelected || busy}
        onClick={() => void page.deleteSelection()}
      >
        {t(deletingSelection ? "clipboard.deletingSelected" : "clipboard.deleteSelected")}
      </ActionButton>
      <ActionButton icon={FilePlus} disabled={nothingSelected || busy} onClick={() => void page.saveSelectionAsNote()}>
        {t(creating ? "clipboard.creatingNote" : "clipboard.saveSelectedToNote")}
      </ActionButton>
    </div>
  ) : (
    <div className="plx-clip-footer">
      <span className="plx-clip-footer-text">{t(countKey("clipboard.clipsTotal", clipCount), clipCount)}</span>
    </div>
  );

  const copied = page.copied === DETAIL_COPY;
  const detailActions: ToolbarAction[] = [
    {
      key: "delete",
      title: t("clipboard.deleteClip"),
      icon: Trash2,
      tone: "danger",
      hidden: editor.editing,
      onClick: () => path && void page.deleteClip(path),
    },
    {
      key: "copy",
      title: t("clipboard.copy"),
      icon: copied ? Check : Copy,
      tone: copied ? "success" : undefined,
      hidden: editor.editing,
      onClick: () => void page.copyDetail(),
    },
  ];

  const opened = path ? (
    <OpenDocumentView
      active={active}
      path={path}
      detail={detail}
      editor={editor}
      content={detail.fileContent}
      sourceType="clip"
      onSave={page.saveEdit}
      onRefresh={page.refreshDetail}
      actions={detailActions}
      editTitle={t("notes.edit")}
      saveTitle={t("notes.save")}
      textareaRef={page.editorRef}
    />
  ) : null;

  return (
    <>
      <DocumentListPage
        panelKey="clipboard"
        header={header}
        aboveList={filterTabs}
        list={listBody}
        belowList={footer}
        detail={opened}
        emptyDetail={<EmptyState full icon={Clipboard} title={t("clipboard.selectToView")} />}
      />
      {page.privacyOpen ? (
        <ClipboardPrivacyDialog
          onEnable={() => page.answerPrivacy(true)}
          onCancel={() => page.answerPrivacy(false)}
        />
      ) : null}
    </>
  );
}
