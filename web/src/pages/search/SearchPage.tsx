import { Check, Copy, Search } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke, type SearchResult } from "../../bridge";
import {
  askConfirm,
  confirmAndRemove,
  DetailPane,
  EmptyState,
  Icon,
  isComposingKey,
  OpenDocumentView,
  PageFrame,
  saveRepositoryEdit,
  useCopyFeedback,
  useDocumentDetailState,
  useEditorState,
} from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n, useRerenderEvery } from "../../i18n";
import { displayAccelerator, useShortcuts } from "../../shortcuts";
import { useAppStore } from "../../stores";
import { mergeClipFrontMatter, stripClipFrontMatter } from "../clipboard/clip-text";
import { copyWhileWatching } from "../clipboard/copy-while-watching";
import { createSearchRunner, type SearchRunnerHandlers } from "./search-runner";
import { documentRules, documentTypeOf, readSearchState, shownText, writeSearchState } from "./search-rules";
import { SearchResultCard } from "./SearchResultCard";

export interface SearchPageProps {
  /** The page is the one shown. */
  active: boolean;
  /** Raised by the root view to put the focus into the query field. */
  focusTrigger?: number;
  /** A repository file to open (from outside the window or a notification). */
  openFilePath?: string | null;
  onFileOpened?: () => void;
}

const SEARCH_LIMIT = 30;

/** Full-text search over the whole data directory, and the document view of one hit. */
export function SearchPage({ active, focusTrigger = 0, openFilePath = null, onFileOpened }: SearchPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const shortcuts = useShortcuts();
  const watching = useAppStore((s) => s.clipboardStatus?.watching ?? false);

  const [initial] = useState(readSearchState);
  const [query, setQuery] = useState(initial.query);
  const [results, setResults] = useState<SearchResult[]>(initial.results);
  const [searched, setSearched] = useState(initial.searched);
  const [searching, setSearching] = useState(false);
  const composing = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const savingEdit = useRef(false);
  const copy = useCopyFeedback();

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
  const path = detail.selectedFile;
  const type = path ? documentTypeOf(path) : "unknown";
  const rules = documentRules(type);

  const handlers = useRef<SearchRunnerHandlers | null>(null);
  handlers.current = {
    search: (q) => invoke("search_all", { query: q, typeFilter: null, limit: SEARCH_LIMIT }),
    onSearching: setSearching,
    onResults: (hits) => {
      setResults(hits);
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
    writeSearchState({ query, results, searched, selectedFile: path });
  }, [query, results, searched, path]);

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
    const result = await saveRepositoryEdit(editor, path, content, (raw) => shownText(raw, path));
    savingEdit.current = false;
    if (!result) return;
    detail.setContent(content);
    editor.complete();
    showToast(t("notes.save"));
    void detail.reread(path);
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
    setResults((hits) => hits.filter((hit) => hit.file_path !== path));
    editor.reset();
    await detail.clearDetail();
    showToast(t(del.deleted));
  };

  const copyClip = async () => {
    const body = stripClipFrontMatter(detail.rawFileContent) || detail.fileContent;
    try {
      await copyWhileWatching({ invoke }, body, watching, () => void useAppStore.getState().refreshClipboardStatus());
      copy.markCopied("detail");
    } catch (error) {
      toastError(error, "common.copyFailed");
    }
  };

  if (path) {
    const copied = copy.copied === "detail";
    return (
      <PageFrame column>
        <DetailPane>
          <OpenDocumentView
            active={active}
            path={path}
            detail={detail}
            editor={editor}
            content={detail.fileContent}
            sourceType={type}
            editable={rules.editable}
            onSave={() => void save()}
            onRefresh={() => void detail.openFile(path)}
            onDelete={rules.delete ? () => void remove() : undefined}
            actions={[
              {
                key: "copy",
                title: t("clipboard.copy"),
                icon: copied ? Check : Copy,
                tone: copied ? "success" : undefined,
                hidden: editor.editing || !rules.copy,
                onClick: () => void copyClip(),
              },
            ]}
            editTitle={t("notes.edit")}
            saveTitle={t("notes.save")}
            textareaRef={editorRef}
          />
        </DetailPane>
      </PageFrame>
    );
  }

  return (
    <PageFrame column>
      <div className="plx-search-bar">
        <Icon icon={Search} size="sm" tone="muted" />
        <input
          ref={inputRef}
          className="plx-search-input"
          value={query}
          placeholder={t("search.placeholder", displayAccelerator(shortcuts.app_search))}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onQueryKey}
          onCompositionStart={() => (composing.current = true)}
          onCompositionEnd={() => (composing.current = false)}
        />
      </div>
      <div className="plx-search-results">
        {searching ? (
          <div className="plx-search-status">{t("search.searching")}</div>
        ) : searched && results.length === 0 ? (
          <div className="plx-search-status">{t("search.noResults", query)}</div>
        ) : searched ? (
          <>
            <div className="plx-search-count">{t("search.results", results.length)}</div>
            {results.map((hit, i) => (
              <SearchResultCard key={`${hit.file_path}#${i}`} hit={hit} onOpen={(p) => void detail.openFile(p)} />
            ))}
          </>
        ) : (
          <EmptyState
            icon={Search}
            title={t("search.emptyTitle")}
            description={t("search.emptyHint", displayAccelerator(shortcuts.global_search))}
          />
        )}
      </div>
    </PageFrame>
  );
}
