import { Check, Clipboard, Copy, File, FilePlus, Image, Layers, ListChecks, Play, Save, Square, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type PageId } from "../../bridge";
import {
  ActionButton,
  askConfirm,
  Badge,
  ClipboardPrivacyDialog,
  clipboardPrivacyAccepted,
  DetailPane,
  EmptyState,
  ListDetailPage,
  ListPaneSurface,
  OpenDocumentView,
  PagedListBody,
  PaneHeader,
  PaneTabHeader,
  saveRepositoryEdit,
  useCopyFeedback,
  useDocumentEditor,
  useFileListNavigation,
  useFilesChangedRefresh,
  useListKeyboardNavigation,
  usePendingOpenPath,
  useShellEvent,
  type ToolbarAction,
} from "../../components";
import { showToast } from "../../components/toast";
import { formatRelativeTime, useI18n, useRerenderEvery, type TextKey } from "../../i18n";
import { isEditableTarget } from "../../components/services";
import { useAppStore } from "../../stores";
import { ClipRow, type ClipRowActions } from "./ClipRow";
import {
  createRefreshCoalescer,
  detailAfterDelete,
  IGNORE_AFTER_DELETE_MS,
  IGNORE_AFTER_SAVE_MS,
  type ClipFilter,
} from "./clip-list";
import { mergeClipFrontMatter, rebaseClipImageLinks, stripClipFrontMatter } from "./clip-text";
import { copyWhileWatching } from "./copy-while-watching";
import { useClipHistory } from "./useClipHistory";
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

/** The shortest text "Save current clipboard" keeps, in characters after trimming. */
export const MIN_SAVED_CHARS = 20;

const DETAIL_COPY = "detail";

/** The clipboard history: watcher on and off, filters, reading, copying back, editing, deleting and joining clips. */
export function ClipboardPage({ active, onNavigate }: ClipboardPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const status = useAppStore((s) => s.clipboardStatus);
  const watching = status?.watching ?? false;
  const refreshStatus = useCallback(() => void useAppStore.getState().refreshClipboardStatus(), []);

  const [filter, setFilter] = useState<ClipFilter>("all");
  const [refreshCounter, setRefreshCounter] = useState(0);
  const [selectionMode, setSelectionMode] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const [creating, setCreating] = useState(false);
  const [deletingSelection, setDeletingSelection] = useState(false);
  const [privacyOpen, setPrivacyOpen] = useState(false);
  const selectionModeRef = useRef(selectionMode);
  selectionModeRef.current = selectionMode;
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const savingEdit = useRef(false);

  const history = useClipHistory(filter);
  const copyMark = useCopyFeedback();
  const { detail, editor } = useDocumentEditor({
    detail: {
      deriveContent: (raw) => stripClipFrontMatter(raw),
      canOpen: (_path, flags) => !selectionModeRef.current || flags.force,
      resetEditorContent: (_raw, shown) => shown,
      onOpened: (path) => history.scrollRowIntoView(path),
    },
    editor: { inputRef: editorRef, clearContentOnCancel: true, clearContentOnComplete: true },
  });
  const path = detail.selectedFile;

  const [coalescer] = useState(() => createRefreshCoalescer(() => history.load({ keepPosition: true })));

  // Created, a filter switch, the detail's refresh: the first rows again.
  useEffect(() => {
    void history.load();
  }, [filter, refreshCounter]);

  // Shown again after being hidden: a refresh that keeps the position.
  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) coalescer.schedule();
    wasActive.current = active;
    if (!active) coalescer.cancel();
  }, [active]);
  useEffect(() => () => coalescer.cancel(), []);

  useFilesChangedRefresh(["clips"], () => coalescer.schedule(), { active, shouldIgnore: () => coalescer.ignoring() });

  useShellEvent(
    "clipboard-saved",
    () => {
      coalescer.ignoreFor(IGNORE_AFTER_SAVE_MS);
      coalescer.schedule();
    },
    active,
  );
  useEffect(() => {
    if (!active) return;
    const onFocus = () => coalescer.schedule();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [active]);

  // A clip asked for by another page.
  usePendingOpenPath("clips", (pending) => void detail.openFile(pending, true));

  const nav = useFileListNavigation({
    items: history.rows,
    selectedKey: path,
    openFile: detail.openFile,
    hasMore: history.hasMore,
    loadingMore: history.loadingMore,
    loadMore: history.loadMore,
  });
  useListKeyboardNavigation({ active, disabled: selectionMode, previous: nav.previous, next: nav.next });

  const leaveSelection = () => {
    setSelectionMode(false);
    setSelected([]);
  };

  useEffect(() => {
    if (!active || !selectionMode) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || isEditableTarget(event.target as Element | null)) return;
      leaveSelection();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, selectionMode]);

  // --- Watcher

  const startWatch = async () => {
    try {
      await invoke("start_clipboard_watch");
    } catch (error) {
      showToast(`Error: ${String(error)}`);
    }
    refreshStatus();
  };

  const toggleWatchOn = async () => {
    if (clipboardPrivacyAccepted()) await startWatch();
    else setPrivacyOpen(true);
  };

  const toggleWatch = async () => {
    if (watching) {
      try {
        await invoke("stop_clipboard_watch");
      } catch (error) {
        showToast(`Error: ${String(error)}`);
      }
      refreshStatus();
    } else {
      await toggleWatchOn();
    }
  };

  const saveCurrentClipboard = async () => {
    let text: string | null;
    try {
      text = await invoke("plugin:clipboard-manager|read_text");
    } catch (error) {
      showToast(`Error: ${String(error)}`);
      return;
    }
    if (!text || Array.from(text.trim()).length < MIN_SAVED_CHARS) {
      showToast(t("clipboard.tooShort"));
      return;
    }
    coalescer.ignoreFor(IGNORE_AFTER_SAVE_MS);
    try {
      await invoke("save_clipboard_now", { content: text });
    } catch (error) {
      showToast(`Error: ${String(error)}`);
      return;
    }
    showToast(t("clipboard.saved"));
    void history.load();
    refreshStatus();
  };

  // The tray's clipboard item asks for a start (and brings the window up on
  // this page): the privacy notice first while it was never accepted.
  const trayStart = useAppStore((s) => s.pendingClipboardStart);
  useEffect(() => {
    if (!trayStart) return;
    useAppStore.getState().consumeClipboardStart();
    void toggleWatchOn();
  }, [trayStart]);

  // --- Filters and selection

  const chooseFilter = async (next: ClipFilter) => {
    if (next === filter) return;
    if (!(await detail.clearDetail())) return;
    leaveSelection();
    nav.resetPendingNavigation();
    history.scrollToTop();
    setFilter(next);
  };

  const toggleSelectionMode = () => {
    if (selectionMode) {
      leaveSelection();
      return;
    }
    void detail.clearDetail().then((closed) => {
      if (closed) setSelectionMode(true);
    });
  };

  const toggleSelected = (clip: string) =>
    setSelected((list) => (list.includes(clip) ? list.filter((p) => p !== clip) : [...list, clip]));

  // --- Copy, delete

  const copyText = async (text: string, mark: string) => {
    try {
      await copyWhileWatching({ invoke }, text, useAppStore.getState().clipboardStatus?.watching ?? false);
    } catch (error) {
      showToast(`Copy failed: ${String(error)}`);
      return;
    }
    copyMark.markCopied(mark);
  };

  const copyClip = async (clip: string) => {
    let raw: string;
    try {
      raw = await invoke("read_file", { filePath: clip });
    } catch (error) {
      console.error(`Reading ${clip} failed:`, error);
      return;
    }
    await copyText(stripClipFrontMatter(raw), clip);
  };

  /** After a deletion: the open clip, when deleted, gives way to its neighbour. */
  const moveDetailAway = async (rowsBefore: string[], gone: Set<string>) => {
    const next = detailAfterDelete(rowsBefore, gone, detail.selectedFile);
    if (next.kind === "keep") return;
    editor.reset();
    if (next.kind === "close") await detail.clearDetail();
    else await detail.openFile(next.path, false, true);
  };

  const deleteClip = async (clip: string) => {
    if (!(await askConfirm(t("clipboard.deleteConfirm")))) return;
    coalescer.ignoreFor(IGNORE_AFTER_DELETE_MS);
    const rowsBefore = history.rows.map((row) => row.path);
    try {
      await invoke("delete_clip", { filePath: clip });
    } catch (error) {
      showToast(String(error));
      return;
    }
    showToast(t("clipboard.clipDeleted"));
    history.forget([clip]);
    setSelected((list) => list.filter((p) => p !== clip));
    await moveDetailAway(rowsBefore, new Set([clip]));
    refreshStatus();
  };

  const deleteSelection = async () => {
    const paths = selected;
    if (paths.length === 0 || !(await askConfirm(t("clipboard.deleteSelectedConfirm", paths.length)))) return;
    setDeletingSelection(true);
    coalescer.ignoreFor(IGNORE_AFTER_DELETE_MS);
    const rowsBefore = history.rows.map((row) => row.path);
    try {
      await invoke("delete_clips", { filePaths: paths });
      showToast(t("clipboard.selectedDeleted", paths.length));
      history.forget(paths);
      await moveDetailAway(rowsBefore, new Set(paths));
      leaveSelection();
      refreshStatus();
    } catch (error) {
      showToast(String(error), true);
    } finally {
      setDeletingSelection(false);
    }
  };

  const saveSelectionAsNote = async () => {
    setCreating(true);
    try {
      const texts: string[] = [];
      for (const clip of selected) {
        const raw = await invoke("read_file", { filePath: clip });
        const body = rebaseClipImageLinks(stripClipFrontMatter(raw), clip).trim();
        if (body !== "") texts.push(body);
      }
      if (texts.length === 0) {
        showToast(t("clipboard.noSelectedContent"), true);
        return;
      }
      const result = await invoke("create_note", { content: texts.join("\n\n") });
      showToast(result.message);
      leaveSelection();
      const store = useAppStore.getState();
      store.setNotesTab("scratch");
      store.setPendingOpenPath(result.path);
      onNavigate?.("notes");
    } catch (error) {
      showToast(`Error: ${String(error)}`, true);
    } finally {
      setCreating(false);
    }
  };

  // --- Detail

  const refreshDetail = () => {
    setRefreshCounter((n) => n + 1);
    refreshStatus();
    if (path) void detail.openFile(path);
  };

  const saveEdit = async () => {
    if (!path || savingEdit.current) return;
    savingEdit.current = true;
    try {
      const body = editor.editContent;
      const content = mergeClipFrontMatter(detail.rawFileContent, body);
      coalescer.ignoreFor(IGNORE_AFTER_SAVE_MS);
      if (!(await saveRepositoryEdit(editor, path, content, stripClipFrontMatter))) return;
      detail.setContent(content);
      editor.complete();
      showToast(t("clipboard.saved"));
      coalescer.schedule();
    } finally {
      savingEdit.current = false;
    }
  };

  // One stable set of row actions reading the page as it is now.
  const latest = useRef({ copyClip, deleteClip, toggleSelected, open: detail.openFile });
  latest.current = { copyClip, deleteClip, toggleSelected, open: detail.openFile };
  const [rowActions] = useState<ClipRowActions>(() => ({
    click: (clip) => {
      if (selectionModeRef.current) latest.current.toggleSelected(clip);
      else void latest.current.open(clip);
    },
    doubleClick: (clip) => void latest.current.copyClip(clip),
    copy: (clip) => void latest.current.copyClip(clip),
    remove: (clip) => void latest.current.deleteClip(clip),
    toggleSelected: (clip) => latest.current.toggleSelected(clip),
    registerRow: (clip, element) => history.registerRow(clip, element),
  }));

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
            onClick={() => void toggleWatch()}
          />
          <ActionButton
            variant="toolbar"
            icon={Save}
            title={t("clipboard.saveCurrentClipboard")}
            aria-label={t("clipboard.saveCurrentClipboard")}
            onClick={() => void saveCurrentClipboard()}
          />
          <ActionButton
            variant="toolbar"
            icon={selectionMode ? X : ListChecks}
            tone={selectionMode ? "accent" : "default"}
            aria-pressed={selectionMode}
            title={t(selectionMode ? "common.cancel" : "clipboard.selectMode")}
            aria-label={t(selectionMode ? "common.cancel" : "clipboard.selectMode")}
            onClick={toggleSelectionMode}
          />
        </>
      }
    />
  );

  const rowsShown = history.loading ? [] : history.rows;
  const left = (
    <ListPaneSurface>
      {header}
      <PaneTabHeader
        label={t("clipboard.filterLabel")}
        tabs={FILTERS.map((f) => ({ id: f.id, label: t(f.label), icon: f.icon }))}
        active={filter}
        onChange={(id) => void chooseFilter(id)}
      />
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
              copied={copyMark.copied === entry.path}
              copyLabel={t("clipboard.copy")}
              deleteLabel={t("clipboard.deleteClip")}
              actions={rowActions}
            />
          );
        })}
      </PagedListBody>
      {selectionMode ? (
        <div className="plx-clip-selection-bar">
          <span className="plx-clip-footer-text">{t("clipboard.selectedCount", selected.length)}</span>
          <ActionButton
            icon={Trash2}
            tone="danger"
            disabled={nothingSelected || busy}
            onClick={() => void deleteSelection()}
          >
            {t(deletingSelection ? "clipboard.deletingSelected" : "clipboard.deleteSelected")}
          </ActionButton>
          <ActionButton icon={FilePlus} disabled={nothingSelected || busy} onClick={() => void saveSelectionAsNote()}>
            {t(creating ? "clipboard.creatingNote" : "clipboard.saveSelectedToNote")}
          </ActionButton>
        </div>
      ) : (
        <div className="plx-clip-footer">
          <span className="plx-clip-footer-text">{t("clipboard.clipsTotal", history.total ?? status?.clips_count ?? 0)}</span>
        </div>
      )}
    </ListPaneSurface>
  );

  const copied = copyMark.copied === DETAIL_COPY;
  const detailActions: ToolbarAction[] = [
    {
      key: "delete",
      title: t("clipboard.deleteClip"),
      icon: Trash2,
      tone: "danger",
      hidden: editor.editing,
      onClick: () => path && void deleteClip(path),
    },
    {
      key: "copy",
      title: t("clipboard.copy"),
      icon: copied ? Check : Copy,
      tone: copied ? "success" : undefined,
      hidden: editor.editing,
      onClick: () => void copyText(detail.fileContent, DETAIL_COPY),
    },
  ];

  const right = (
    <DetailPane>
      {path ? (
        <OpenDocumentView
          active={active}
          path={path}
          detail={detail}
          editor={editor}
          content={detail.fileContent}
          sourceType="clip"
          onSave={() => void saveEdit()}
          onRefresh={refreshDetail}
          actions={detailActions}
          editTitle={t("notes.edit")}
          saveTitle={t("notes.save")}
          textareaRef={editorRef}
        />
      ) : (
        <EmptyState full icon={Clipboard} title={t("clipboard.selectToView")} />
      )}
    </DetailPane>
  );

  return (
    <>
      <ListDetailPage panelKey="clipboard" left={left} right={right} />
      {privacyOpen ? (
        <ClipboardPrivacyDialog
          onEnable={() => {
            setPrivacyOpen(false);
            void startWatch();
          }}
          onCancel={() => setPrivacyOpen(false)}
        />
      ) : null}
    </>
  );
}
