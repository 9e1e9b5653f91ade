import { useEffect, useRef, useState } from "react";
import { invoke, type PageId } from "../../bridge";
import {
  askConfirm,
  saveRepositoryEdit,
  useDocumentEditor,
  useFileListNavigation,
  useListKeyboardNavigation,
  usePendingOpenPath,
} from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n } from "../../i18n";
import { useAppStore } from "../../stores";
import type { ClipRowActions } from "./ClipRow";
import { detailAfterDelete, type ClipFilter } from "./clip-list";
import { clipCopyContent, mergeClipFrontMatter, rebaseClipImageLinks, stripClipFrontMatter } from "./clip-text";
import { useClipboardWatch } from "./useClipboardWatch";
import { useClipCopy } from "./useClipCopy";
import { useClipHistory, useClipsRefresh } from "./useClipHistory";
import { useClipSelection } from "./useClipSelection";

/** The copy mark of the detail's copy action (rows are marked by their path). */
export const DETAIL_COPY = "detail";

/**
 * The clipboard page's model: the watcher, the history of the chosen filter
 * (read again through useClipsRefresh), the open clip and its editor, the
 * selection mode, and copying, deleting and joining clips.
 */
export function useClipboardPage(active: boolean, onNavigate?: (page: PageId) => void) {
  const t = useI18n((s) => s.t);
  const watch = useClipboardWatch(() => void history.load());
  const refreshStatus = watch.refreshStatus;

  const [filter, setFilter] = useState<ClipFilter>("all");
  const [refreshCounter, setRefreshCounter] = useState(0);
  const [creating, setCreating] = useState(false);
  const [deletingSelection, setDeletingSelection] = useState(false);
  const selection = useClipSelection(active, () => detail.clearDetail());
  const { selectionMode, selected, setSelected, leaveSelection, toggleSelected } = selection;
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const savingEdit = useRef(false);

  const history = useClipHistory(filter);
  const { copied, copyText, copyClip } = useClipCopy();
  const { detail, editor } = useDocumentEditor({
    detail: {
      deriveContent: (raw) => stripClipFrontMatter(raw),
      canOpen: (_path, flags) => !selection.modeRef.current || flags.force,
      resetEditorContent: (_raw, shown) => shown,
      onOpened: (path) => history.scrollRowIntoView(path),
    },
    editor: { inputRef: editorRef, clearContentOnCancel: true, clearContentOnComplete: true },
    isBusy: () => savingEdit.current,
    fileText: (body) => mergeClipFrontMatter(detail.rawFileContent, body),
  });
  const path = detail.selectedFile;

  // Created, a filter switch, the detail's refresh: the first rows again.
  useEffect(() => {
    void history.load();
  }, [filter, refreshCounter]);

  const refreshRows = useClipsRefresh(history, active);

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

  // --- Filters and selection

  const chooseFilter = async (next: ClipFilter) => {
    if (next === filter) return;
    if (!(await detail.clearDetail())) return;
    leaveSelection();
    nav.resetPendingNavigation();
    history.scrollToTop();
    setFilter(next);
  };

  // --- Copy, delete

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
      toastError(error);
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
      const result = await saveRepositoryEdit(editor, path, content, detail.rawFileContent, stripClipFrontMatter);
      if (!result) return;
      detail.followMove(path, result.path);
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
      if (selection.modeRef.current) latest.current.toggleSelected(clip);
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
    copied,
    rowActions,
    toggleSelectionMode: selection.toggleSelectionMode,
    deleteClip,
    deleteSelection,
    saveSelectionAsNote,
    copyDetail: () => (path ? copyText(clipCopyContent(path, detail.rawFileContent, detail.fileContent), DETAIL_COPY) : undefined),
    refreshDetail,
    saveEdit,
  };
}
