import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke, type SearchResult } from "../../bridge";
import {
  askConfirm,
  confirmAndRemove,
  isComposingKey,
  saveRepositoryEdit,
  useCopyFeedback,
  useDocumentDetailState,
  useEditorState,
  useFollowFileOnDisk,
  useShellEvent,
} from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n } from "../../i18n";
import { isEditableTarget } from "../../shortcuts";
import { useAppStore } from "../../stores";
import { clipCopyContent, mergeClipFrontMatter } from "../clipboard/clip-text";
import { copyWhileWatching } from "../clipboard/copy-while-watching";
import { createSearchRunner, type SearchRunnerHandlers } from "./search-runner";
import {
  documentRules,
  documentTypeOf,
  hitsOf,
  isBackKey,
  readSearchState,
  searchArgs,
  searchView,
  shownText,
  withoutHit,
  writeSearchState,
} from "./search-rules";

export interface SearchPageInputs {
  /** The page is the one shown. */
  active: boolean;
  /** Raised by the root view to put the focus into the query field. */
  focusTrigger?: number;
  /** A repository file to open (from outside the window or a notification). */
  openFilePath?: string | null;
  onFileOpened?: () => void;
}

/** The copy mark of the open document's copy action. */
const DETAIL_COPY = "detail";

/**
 * The search page's model: the query and its hits (kept in session storage
 * across reloads), the open hit with its editor, and saving, deleting and
 * copying it. Only the newest search's answer counts.
 */
export function useSearchPage({ active, focusTrigger = 0, openFilePath = null, onFileOpened }: SearchPageInputs) {
  const t = useI18n((s) => s.t);
  const watching = useAppStore((s) => s.clipboardStatus?.watching ?? false);

  const [initial] = useState(readSearchState);
  const [query, setQuery] = useState(initial.query);
  // The query the hits answer, for marking its words in the snippets.
  const [hitsQuery, setHitsQuery] = useState(initial.query);
  const [results, setResults] = useState<SearchResult[]>(initial.results);
  const [more, setMore] = useState(initial.more);
  const [searched, setSearched] = useState(initial.searched);
  const [searching, setSearching] = useState(false);
  const composing = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const savingEdit = useRef(false);
  const copy = useCopyFeedback();
  // The hit a back key left, whose card takes the focus once the hits show.
  const [backFrom, setBackFrom] = useState<string | null>(null);

  const detail = useDocumentDetailState({
    deriveContent: shownText,
    confirmDiscard: () => editor.confirmDiscard(),
    resetEditor: () => editor.reset(),
    onOpened: () => copy.clear(),
    onClosed: () => copy.clear(),
  });
  const editor = useEditorState({
    sourceContent: detail.fileContent,
    inputRef: editorRef,
    focusDelayMs: 50,
    clearContentOnCancel: true,
    clearContentOnComplete: true,
  });
  useFollowFileOnDisk(detail, editor, {
    isBusy: () => savingEdit.current,
    fileText: (edit) => (type === "clip" ? mergeClipFrontMatter(detail.rawFileContent, edit) : edit),
  });
  const path = detail.selectedFile;
  const type = path ? documentTypeOf(path) : "unknown";
  const rules = documentRules(type);

  const handlers = useRef<SearchRunnerHandlers | null>(null);
  handlers.current = {
    search: (q) => invoke("search_all", searchArgs(q)),
    onSearching: setSearching,
    onResults: (answer, q) => {
      const hits = hitsOf(answer);
      setResults(hits.results);
      setMore(hits.more);
      setHitsQuery(q);
      setSearched(true);
    },
    // A failed search keeps the hits shown before; it is never shown as "no results".
    onError: (error) => {
      console.error("Search failed:", error);
      toastError(error);
    },
  };
  const [runner] = useState(() => createSearchRunner(() => handlers.current!));

  useEffect(() => {
    writeSearchState({ query, results, more, searched, selectedFile: path });
  }, [query, results, more, searched, path]);

  useEffect(() => {
    if (initial.selectedFile) void detail.openFile(initial.selectedFile);
  }, []);

  useEffect(() => {
    if (!openFilePath) return;
    void detail.openFile(openFilePath, true);
    onFileOpened?.();
  }, [openFilePath]);

  useEffect(() => {
    if (active && focusTrigger > 0) inputRef.current?.focus();
  }, [focusTrigger]);

  // A search right after start answers from the index as the last run left
  // it; once the start-up pass has taken in what changed meanwhile, the
  // hits shown are searched again (unless another search is under way).
  useShellEvent("search-index-updated", () => {
    if (searched && !searching && hitsQuery.trim() !== "") void runner.run(hitsQuery.trim());
  });

  // Escape or Backspace on an open hit: back to the hits, with the focus on
  // the card that was opened.
  const editing = editor.editing;
  useEffect(() => {
    if (!active || !path) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (!isBackKey(event, { editing, inField: isEditableTarget(event.target) })) return;
      event.preventDefault();
      void detail.clearDetail().then((closed) => {
        if (closed) setBackFrom(path);
      });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, path, editing]);

  const onQueryKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || isComposingKey(e, composing.current)) return;
    e.preventDefault();
    const trimmed = query.trim();
    if (trimmed !== "") void runner.run(trimmed);
  };

  const save = async () => {
    if (!path || savingEdit.current) return;
    savingEdit.current = true;
    const edited = editor.editContent;
    const content = type === "clip" ? mergeClipFrontMatter(detail.rawFileContent, edited) : edited;
    // The edit started from the shown text: the file is compared in that form.
    const result = await saveRepositoryEdit(editor, path, content, detail.rawFileContent, (raw) => shownText(raw, path));
    savingEdit.current = false;
    if (!result) return;
    detail.followMove(path, result.path);
    detail.setContent(content);
    editor.complete();
    showToast(t("notes.save"));
    void detail.reread(result.path);
  };

  const remove = async () => {
    const del = rules.delete;
    if (!path || !del) return;
    const removed = await confirmAndRemove(t(del.confirm), async () => {
      if (del.command !== "delete_plan") return invoke(del.command, { filePath: path });
      const deleteSource = await askConfirm(t("plans.deleteSourceConfirm"), t("plans.deleteSource"));
      return invoke("delete_plan", { filePath: path, deleteSource });
    });
    if (!removed) return;
    setResults((hits) => withoutHit(hits, path));
    editor.reset();
    await detail.clearDetail();
    showToast(t(del.deleted));
  };

  const copyClip = async () => {
    if (!path) return;
    try {
      const content = clipCopyContent(path, detail.rawFileContent, detail.fileContent);
      await copyWhileWatching({ invoke }, content, watching, () => void useAppStore.getState().refreshClipboardStatus());
      copy.markCopied(DETAIL_COPY);
    } catch (error) {
      toastError(error, "common.copyFailed");
    }
  };

  return {
    view: searchView({ searching, searched, results }),
    query,
    setQuery,
    hitsQuery,
    results,
    more,
    inputRef,
    onQueryKey,
    composition: {
      onCompositionStart: () => (composing.current = true),
      onCompositionEnd: () => (composing.current = false),
    },
    openHit: (hitPath: string) => void detail.openFile(hitPath),
    path,
    type,
    rules,
    detail,
    editor,
    editorRef,
    copied: copy.copied === DETAIL_COPY,
    save,
    remove,
    copyClip,
    backFrom,
    backFocused: () => setBackFrom(null),
  };
}
