import { useEffect, useRef, useState } from "react";
import { invoke, type PageId } from "../../bridge";
import {
  askConfirm,
  saveRepositoryEdit,
  useCopyFeedback,
  useDocumentEditor,
  useFileListNavigation,
  useFolderDebouncer,
  useListKeyboardNavigation,
  usePendingOpenPath,
  useShellEvent,
} from "../../components";
import { isEditableTarget } from "../../components/services";
import { showToast } from "../../components/toast";
import { useI18n } from "../../i18n";
import { useAppStore } from "../../stores";
import type { ClipRowActions } from "./ClipRow";
import { CLIPS_REFRESH_DELAY_MS, detailAfterDelete, type ClipFilter } from "./clip-list";
import { mergeClipFrontMatter, rebaseClipImageLinks, stripClipFrontMatter } from "./clip-text";
import { copyWhileWatching } from "./copy-while-watching";
import { useClipboardWatch } from "./useClipboardWatch";
import { useClipHistory } from "./useClipHistory";

/** The copy mark of the detail's copy action (rows are marked by their path). */
export const DETAIL_COPY = "detail";

/**
 * The clipboard page's model: the watcher (useClipboardWatch), the history of
 * the chosen filter, the open clip and its editor, the selection mode, and
 * copying, deleting and joining clips.
 *
 * The history follows two announcements: `clipboard-saved` (the clipboard
 * watcher stored a new clip) and `files-changed` for the clips (a pull, an
 * edit or a deletion elsewhere, and the file watcher's echo of a new clip).
 * Both feed one debounced refresh, so a clip is read once however many of
 * them arrive; a refresh only ever shows what the history now holds, so the
 * page's own changes need no filter.
 */
export function useClipboardPage(active: boolean, onNavigate?: (page: PageId) => void) {
  const t = useI18n((s) => s.t);
  const watch = useClipboardWatch(() => void history.load());
  const refreshStatus = watch.refreshStatus;

  const [filter, setFilter] = useState<ClipFilter>("all");
  const [refreshCounter, setRefreshCounter] = useState(0);
  const [selectionMode, setSelectionMode] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const [creating, setCreating] = useState(false);
  const [deletingSelection, setDeletingSelection] = useState(false);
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

  // Created, a filter switch, the detail's refresh: the first rows again.
  useEffect(() => {
    void history.load();
  }, [filter, refreshCounter]);

  // A refresh that keeps the row at the top of the view in place.
  const refreshRows = () => void history.load({ keepPosition: true });
  const changes = useFolderDebouncer(["clips"], refreshRows, { active, debounceMs: CLIPS_REFRESH_DELAY_MS });
  useShellEvent("files-changed", (payload) => changes.current?.handle(payload), active);
  useShellEvent("clipboard-saved", () => changes.current?.handle({ folder: "clips" }), active);

  // Shown again after being hidden, or the window focused: read the rows again.
  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current) changes.current?.handle({ folder: "clips" });
    wasActive.current = active;
    if (!active) return;
    const onFocus = () => changes.current?.handle({ folder: "clips" });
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
      if (!(await saveRepositoryEdit(editor, path, content, stripClipFrontMatter))) return;
      detail.setContent(content);
      editor.complete();
      showToast(t("clipboard.saved"));
      refreshRows();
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

  return {
    ...watch,
    filter,
    chooseFilter,
    history,
    detail,
    editor,
    editorRef,
    path,
    selectionMode,
    selected,
    creating,
    deletingSelection,
    copied: copyMark.copied,
    rowActions,
    toggleSelectionMode,
    deleteClip,
    deleteSelection,
    saveSelectionAsNote,
    copyDetail: () => copyText(detail.fileContent, DETAIL_COPY),
    refreshDetail,
    saveEdit,
  };
}
