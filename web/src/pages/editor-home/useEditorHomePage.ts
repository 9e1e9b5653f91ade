import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type EditorDataRoots, type EditorDirEntry, type EditorRoot } from "../../bridge";
import { useEditorState, useListKeyboardNavigation, useListNavigation } from "../../components";
import type { EditorOpenTarget } from "../page-types";
import { enterTarget, fallbackRoot, keptHighlight, openTargetStep, shownEntries } from "./editor-home-rules";
import { useEditorHomeActions } from "./useEditorHomeActions";

/**
 * The local directories page's model: the roots, the shown folder and its
 * entries, the open file with its editor, and the actions on them. Every
 * path it sends is relative to the shown root; the commands refuse any that
 * leaves it. Answers that a newer listing or opening superseded are dropped.
 */
export function useEditorHomePage(active: boolean, openTarget: EditorOpenTarget | null, onOpenTargetConsumed?: () => void) {
  // undefined: not answered yet; null: the roots could not be read.
  const [roots, setRoots] = useState<EditorDataRoots | null | undefined>(undefined);
  const [root, setRoot] = useState<EditorRoot>("claude");
  const [folder, setFolder] = useState("");
  const [entries, setEntries] = useState<EditorDirEntry[]>([]);
  const [listing, setListing] = useState(true);
  const [listError, setListError] = useState("");
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [openRel, setOpenRel] = useState<string | null>(null);
  const [text, setText] = useState("");
  const [absolutePath, setAbsolutePath] = useState("");
  const [reading, setReading] = useState(false);
  const [readError, setReadError] = useState("");
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const editor = useEditorState({ sourceContent: text, inputRef: editorRef });

  // Where the page is, as the answers see it when they arrive.
  const where = useRef({ root, folder, openRel });
  where.current = { root, folder, openRel };
  // Only the newest listing and the newest opening apply.
  const listNumber = useRef(0);
  const openNumber = useRef(0);

  const clearSelection = useCallback(() => {
    openNumber.current++;
    setHighlighted(null);
    setOpenRel(null);
    setText("");
    setAbsolutePath("");
    setReadError("");
    setReading(false);
    editor.reset();
  }, [editor.reset]);

  const loadRoots = useCallback(async () => {
    try {
      const answer = await invoke("get_editor_data_roots", {});
      setRoots(answer);
      const next = fallbackRoot(answer, where.current.root);
      // The open file belongs to the old root: an edit must not be written under the new one.
      if (next !== where.current.root) {
        clearSelection();
        setRoot(next);
      }
    } catch (error) {
      console.error("Reading the editor roots failed:", error);
      setRoots(null);
    }
  }, [clearSelection]);

  // A listing of another folder starts empty ("Loading..."); a refresh of the
  // same folder keeps its rows, and the scroll position, until the answer.
  const listFolder = useCallback(async (from: EditorRoot, rel: string, fresh: boolean) => {
    const mine = ++listNumber.current;
    setListing(true);
    setListError("");
    if (fresh) setEntries([]);
    try {
      const answer = shownEntries(from, rel, await invoke("list_editor_directory", { root: from, rel }));
      if (mine !== listNumber.current) return;
      setEntries(answer);
      setHighlighted((h) => keptHighlight(h, answer));
    } catch (error) {
      if (mine !== listNumber.current) return;
      setEntries([]);
      setHighlighted(null);
      setListError(String(error));
    } finally {
      if (mine === listNumber.current) setListing(false);
    }
  }, []);
  const relist = () => listFolder(where.current.root, where.current.folder, false);

  const openFile = useCallback(async (rel: string) => {
    const mine = ++openNumber.current;
    const from = where.current.root;
    setHighlighted(rel);
    setOpenRel(rel);
    setText("");
    setAbsolutePath("");
    setReadError("");
    setReading(true);
    editor.reset();
    try {
      const [content, absolute] = await Promise.all([
        invoke("read_editor_home_file", { root: from, rel }),
        invoke("resolve_editor_file_abs", { root: from, rel }),
      ]);
      if (mine !== openNumber.current) return;
      setText(content);
      editor.reset(content);
      setAbsolutePath(absolute);
    } catch (error) {
      if (mine !== openNumber.current) return;
      setReadError(String(error));
    } finally {
      if (mine === openNumber.current) setReading(false);
    }
  }, [editor.reset]);

  // The roots once at mount; the listing whenever the root or the folder changes (after the roots answered).
  useEffect(() => {
    void loadRoots();
  }, [loadRoots]);
  useEffect(() => {
    if (roots !== undefined) void listFolder(root, folder, true);
  }, [roots !== undefined, root, folder, listFolder]);

  // An unsaved edit is dropped only when the user agrees.
  const leaveEdit = () => editor.confirmDiscard();

  const switchRoot = async (next: EditorRoot) => {
    if (next === root || !(await leaveEdit())) return;
    clearSelection();
    setFolder("");
    setRoot(next);
  };

  const enterFolder = async (rel: string) => {
    if (!(await leaveEdit())) return;
    clearSelection();
    setFolder(rel);
  };

  const activate = async (entry: { rel: string; isDir: boolean }) => {
    if (entry.isDir) return enterFolder(entry.rel);
    if (await leaveEdit()) void openFile(entry.rel);
  };

  // The open target: one step per change, until the file is open.
  const consumed = useRef(onOpenTargetConsumed);
  consumed.current = onOpenTargetConsumed;
  useEffect(() => {
    const step = openTargetStep(openTarget, { root, folder, openRel, reading });
    switch (step.kind) {
      case "switch-root":
        clearSelection();
        setRoot(step.root);
        setFolder(step.folder);
        break;
      case "enter-folder":
        clearSelection();
        setFolder(step.folder);
        break;
      case "open":
        void openFile(step.rel).finally(() => consumed.current?.());
        break;
      case "consumed":
        consumed.current?.();
        break;
    }
  }, [openTarget, root, folder, openRel, reading]);

  useEditorHomeKeys(active, entries, highlighted, openRel, setHighlighted, activate);

  const refresh = async () => {
    await loadRoots();
    void relist();
    if (where.current.openRel !== null && !editor.editing) void openFile(where.current.openRel);
  };

  const actions = useEditorHomeActions({ root, folder, openRel, editor, relist, openFile, clearSelection, leaveEdit, setFolder, setText });

  return {
    roots,
    root,
    folder,
    entries,
    listing,
    listError,
    highlighted,
    setHighlighted,
    openRel,
    text,
    absolutePath,
    reading,
    readError,
    editor,
    editorRef,
    clearSelection,
    leaveEdit,
    switchRoot,
    enterFolder,
    activate,
    refresh,
    ...actions,
  };
}

/**
 * ArrowUp and ArrowDown move the highlight (opening files, not folders);
 * Enter enters the highlighted folder or opens the highlighted file.
 */
function useEditorHomeKeys(
  active: boolean,
  entries: EditorDirEntry[],
  highlighted: string | null,
  openRel: string | null,
  setHighlighted: (rel: string) => void,
  activate: (entry: { rel: string; isDir: boolean }) => Promise<void>,
) {
  const nav = useListNavigation<EditorDirEntry>({
    items: entries,
    selectedKey: highlighted,
    keyOf: (entry) => entry.rel_path,
    open: (entry) => {
      if (entry.is_dir) setHighlighted(entry.rel_path);
      else void activate({ rel: entry.rel_path, isDir: false });
    },
    selectFromEmpty: true,
  });
  useListKeyboardNavigation({
    active,
    previous: nav.previous,
    next: nav.next,
    onEnter: () => {
      const target = enterTarget(entries, highlighted, openRel);
      if (target) void activate(target);
    },
  });
}
