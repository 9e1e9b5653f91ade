import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { invoke, type ExternalFileEntry, type ImportResult } from "../../bridge";
import { askConfirm, saveUnlessChanged, useEditorState } from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n } from "../../i18n";
import type { ExternalOpenRequest } from "../page-types";
import { addOrReplaceEntry, listedModification, openRequestAction } from "./external-rules";

/**
 * The external files page's model: the working set of files opened from
 * elsewhere on this device, the open one with its editor, and saving in
 * place, forgetting and importing. Answers that a newer listing or opening
 * superseded are dropped.
 */
export function useExternalFilesPage(
  openTarget: ExternalOpenRequest | null,
  onOpenTargetConsumed?: () => void,
  onImportResult?: (result: ImportResult) => void,
) {
  const t = useI18n((s) => s.t);
  const [entries, setEntries] = useState<ExternalFileEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [openPath, setOpenPathState] = useState<string | null>(null);
  const [text, setText] = useState("");
  const [reading, setReading] = useState(false);
  const [readError, setReadError] = useState("");
  const [saving, setSaving] = useState(false);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const editor = useEditorState({ sourceContent: text, inputRef: editorRef });

  // What the answers compare with when they arrive.
  const openRef = useRef<string | null>(null);
  const textRef = useRef(text);
  textRef.current = text;
  // The file's modification time when it was opened or last saved here.
  const stamp = useRef("");
  const lastRequest = useRef<number | null>(null);
  const listNumber = useRef(0);
  const openNumber = useRef(0);
  const openingRef = useRef(false);

  const setOpenPath = (path: string | null) => {
    openRef.current = path;
    setOpenPathState(path);
  };

  const clearReader = useCallback(() => {
    openNumber.current++;
    openingRef.current = false;
    setOpenPath(null);
    setText("");
    setReadError("");
    setReading(false);
    stamp.current = "";
    editor.reset();
  }, [editor.reset]);

  const loadList = useCallback(async () => {
    const mine = ++listNumber.current;
    setLoading(true);
    try {
      const answer = await invoke("list_external_files", {});
      if (mine !== listNumber.current) return;
      setEntries(answer);
      // A file being opened is not listed yet: its open adds it.
      if (openRef.current !== null && !openingRef.current && !answer.some((e) => e.file_path === openRef.current)) {
        clearReader();
      }
    } catch (error) {
      if (mine === listNumber.current) toastError(error);
    } finally {
      if (mine === listNumber.current) setLoading(false);
    }
  }, [clearReader]);

  const openFile = useCallback(
    async (filePath: string) => {
      const mine = ++openNumber.current;
      openingRef.current = true;
      setOpenPath(filePath);
      setReading(true);
      setReadError("");
      editor.reset(textRef.current);
      try {
        const answer = await invoke("open_external_file", { filePath });
        if (mine !== openNumber.current) return;
        setOpenPath(answer.entry.file_path);
        setText(answer.content);
        editor.reset(answer.content);
        stamp.current = answer.entry.last_modified_at ?? "";
        setEntries((shown) => addOrReplaceEntry(shown, answer.entry));
        void loadList();
      } catch (error) {
        if (mine !== openNumber.current) return;
        setText("");
        editor.reset();
        stamp.current = "";
        setReadError(String(error));
      } finally {
        if (mine === openNumber.current) {
          openingRef.current = false;
          setReading(false);
        }
      }
    },
    [editor.reset, loadList],
  );

  useEffect(() => {
    void loadList();
  }, [loadList]);

  const consumed = useRef(onOpenTargetConsumed);
  consumed.current = onOpenTargetConsumed;
  useEffect(() => {
    const action = openRequestAction(openTarget, lastRequest.current, openRef.current, textRef.current);
    if (action === "ignore" || openTarget === null) return;
    lastRequest.current = openTarget.requestId;
    consumed.current?.();
    if (action === "open") void openFile(openTarget.filePath);
  }, [openTarget, openFile]);

  /** Opens a row: an unsaved edit of the open file is dropped only when the user agrees. */
  const openRow = async (filePath: string) => {
    if (await editor.confirmDiscard()) void openFile(filePath);
  };

  // Writes unless another program changed the file since it was opened here; then the user decides.
  const save = async () => {
    const filePath = openRef.current;
    if (filePath === null || saving) return;
    const content = editor.editContent;
    setSaving(true);
    try {
      const outcome = await saveUnlessChanged({
        read: async () => {
          const now = stamp.current ? listedModification(await invoke("list_external_files", {}), filePath) : "";
          if (!now) throw new Error("no modification time to compare");
          return now;
        },
        write: () => invoke("save_external_file", { filePath, content }),
        startContent: stamp.current,
        confirmOverwrite: editor.confirmOverwrite,
      });
      if (!outcome.saved) return;
      const saved = outcome.result;
      stamp.current = saved.entry.last_modified_at ?? "";
      setText(content);
      editor.continueAfterSave(content, content);
      setEntries((shown) => addOrReplaceEntry(shown, saved.entry));
      void loadList();
      showToast(saved.message || t("externalFiles.saved"));
    } catch (error) {
      toastError(error);
    } finally {
      setSaving(false);
    }
  };

  const forget = async (filePath: string) => {
    if (!(await askConfirm(t("externalFiles.removeConfirm")))) return;
    try {
      const rest = await invoke("remove_external_file", { filePath });
      setEntries(rest);
      if (openRef.current === filePath) clearReader();
      showToast(t("externalFiles.removed"));
    } catch (error) {
      toastError(error);
    }
  };

  const clearAll = async () => {
    if (!(await askConfirm(t("externalFiles.clearAllConfirm")))) return;
    try {
      await invoke("clear_external_files", {});
      setEntries([]);
      clearReader();
      showToast(t("externalFiles.cleared"));
    } catch (error) {
      toastError(error);
    }
  };

  const { importing, importOpen } = useImportOpenFile(openRef, onImportResult);

  return {
    entries,
    loading,
    openPath,
    text,
    reading,
    readError,
    saving,
    importing,
    editor,
    editorRef,
    clearReader,
    loadList,
    openRow,
    save,
    forget,
    clearAll,
    importOpen,
  };
}

/** Imports the open file into the repository; the root view shows the imported copy. */
function useImportOpenFile(openRef: RefObject<string | null>, onImportResult?: (result: ImportResult) => void) {
  const t = useI18n((s) => s.t);
  const [importing, setImporting] = useState(false);
  const importOpen = async () => {
    const filePath = openRef.current;
    if (filePath === null || importing) return;
    setImporting(true);
    try {
      const result = await invoke("import_files", { paths: [filePath] });
      if (result.imported.length > 0) {
        showToast(t("externalFiles.imported"));
        onImportResult?.(result);
      } else if (result.errors.length > 0) {
        toastError(result.errors[0]);
      }
    } catch (error) {
      toastError(error);
    } finally {
      setImporting(false);
    }
  };
  return { importing, importOpen };
}
