import { useEffect, useRef, useState } from "react";
import { errorText, invoke, isMissingFileError, type NoteResult } from "../../bridge";
import { askConfirm, fileNameOf, fileSizeText, findMovedFile, saveRepositoryEdit, useDocumentEditor, usePageForward } from "../../components";
import { showToast, toastError } from "../../components/toast";
import { t } from "../../i18n";
import { useKeptEditsStore, type KeptEditEntry } from "../../stores";
import { shownText } from "../search/search-rules";
import { fileTextOf, isOutsidePath, saveTarget, type KeptEditSituation } from "./kept-edits-rules";

const kept = () => useKeptEditsStore.getState();

/**
 * One kept edit on the kept edits page: its file looked at again (there,
 * moved, removed, unreadable), the edit back in an editor of its own that
 * follows the file on disk as every editor does, and its save to wherever
 * the file is now, or as a new note when it is gone or cannot be read, or
 * when the user chooses so. An edit too large for the editor is never
 * loaded: its file is opened in another program or saved as a new note. The entry leaves the page once its edit ends (saved, discarded,
 * reloaded from the file). `show` makes it the entry the page shows: a
 * question about it from elsewhere (Quit's "Save all") stands over it.
 */
export function useKeptEdit({ id, edit }: KeptEditEntry, selected: boolean, show: () => void) {
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const [situation, setSituation] = useState<KeptEditSituation>(() =>
    edit.set_aside_path !== null
      ? { kind: "large", path: edit.file_path, size: edit.size, file: edit.set_aside_path }
      : { kind: "opening" },
  );
  const situationRef = useRef(situation);
  situationRef.current = situation;
  const saving = useRef(false);
  // What the last open of the file said: the text shown, or why it failed.
  const lastOpen = useRef<{ shown: string } | { error: unknown } | null>(null);
  const { detail, editor } = useDocumentEditor({
    detail: {
      deriveContent: shownText,
      onOpened: (_path, _raw, shown) => (lastOpen.current = { shown }),
      onOpenError: (error) => (lastOpen.current = { error }),
    },
    editor: { inputRef: editorRef },
    isBusy: () => saving.current,
    fileText: (text) => fileTextOf(detail.selectedFile ?? edit.file_path, detail.rawFileContent, text),
  });
  const latest = useRef({ detail, editor });
  latest.current = { detail, editor };

  const open = async (path: string): Promise<{ shown: string } | { error: unknown }> => {
    lastOpen.current = null;
    await latest.current.detail.openFile(path, false, true);
    return lastOpen.current ?? { error: new Error(`${path} could not be opened`) };
  };

  // Where the file is now; the edit goes back into the editor, unsaved.
  const looked = useRef(false);
  useEffect(() => {
    if (looked.current || edit.set_aside_path !== null) return;
    looked.current = true;
    void (async () => {
      const path = edit.file_path;
      let now: KeptEditSituation;
      const first = await open(path);
      const beside = edit.new_note_beside;
      if ("shown" in first) {
        now = { kind: "there", path, changed: first.shown !== edit.start_content };
      } else if (!isMissingFileError(first.error)) {
        now = { kind: "unreadable", path, reason: errorText(first.error), beside };
      } else {
        const moved = await findMovedFile(path, edit.start_content);
        now = moved !== null && "shown" in (await open(moved)) ? { kind: "moved", from: path, path: moved } : { kind: "removed", path, beside };
      }
      setSituation(now);
      latest.current.editor.startEditing({ content: edit.content, startContent: edit.start_content, focus: selected });
    })();
  }, []);

  // Once in its editor the edit is kept as every editor's is; an edit that
  // ends leaves the page.
  const started = useRef(false);
  useEffect(() => {
    if (editor.editing) {
      if (!started.current) kept().releaseKeptEdit(id);
      started.current = true;
    } else if (started.current) {
      kept().settle(id);
    }
  }, [editor.editing]);

  const filePath = situation.kind === "opening" || situation.kind === "large" ? null : situation.path;
  const save = async (asNewNote = false) => {
    const target = saveTarget(situationRef.current, asNewNote);
    if (!target || saving.current) return;
    saving.current = true;
    const { detail: shownDetail, editor: current } = latest.current;
    const text = current.editContent;
    try {
      let written: NoteResult | null = null;
      if (target.kind === "newNote") {
        written = await invoke("restore_note", { filePath: target.path, content: text, asNew: true }).catch((error: unknown) => {
          toastError(error);
          return null;
        });
      } else if (isOutsidePath(target.path)) {
        const outcome = await current
          .saveChecked(
            () => invoke("read_file", { filePath: target.path }),
            () => invoke("save_external_file", { filePath: target.path, content: text }),
          )
          .catch((error: unknown) => {
            toastError(error);
            return null;
          });
        if (outcome?.saved) written = { success: true, path: target.path, message: "" };
      } else {
        const content = fileTextOf(target.path, shownDetail.rawFileContent, text);
        written = await saveRepositoryEdit(current, target.path, content, shownDetail.rawFileContent, (raw) =>
          shownText(raw, target.path),
        );
        if (written) shownDetail.followMove(target.path, written.path);
      }
      if (!written) return;
      current.complete();
      showToast(target.kind === "newNote" ? t("common.keptAsNewNote", written.path) : t("keptEdits.saved", written.path));
    } finally {
      saving.current = false;
    }
  };
  const pageForward = usePageForward();
  const showRef = useRef(show);
  showRef.current = show;
  useEffect(() => {
    const bringForward = () => {
      pageForward();
      showRef.current();
    };
    editor.attachDocument(filePath === null ? null : { filePath, save, bringForward });
  }, [filePath, pageForward]);
  useEffect(() => () => editor.attachDocument(null), []);

  // An edit set aside: its file, opened elsewhere or saved as a note (which
  // takes the file); dropped, with its file, only when the user agrees.
  const settleSetAside = () => {
    kept().releaseKeptEdit(id);
    kept().settle(id);
  };
  const setAside = edit.set_aside;
  const largeActions =
    setAside === null
      ? null
      : {
          openElsewhere: () => void invoke("open_set_aside_edit", { name: setAside }).catch(toastError),
          saveAsNewNote: async () => {
            try {
              const written = await invoke("save_set_aside_edit", { name: setAside, filePath: edit.file_path });
              settleSetAside();
              showToast(t("common.keptAsNewNote", written.path));
            } catch (error) {
              toastError(error);
            }
          },
          discard: async () => {
            if (!(await askConfirm(t("keptEdits.discardLarge", fileNameOf(edit.file_path), fileSizeText(edit.size))))) return;
            try {
              await invoke("drop_set_aside_edit", { name: setAside });
              settleSetAside();
            } catch (error) {
              toastError(error);
            }
          },
        };

  return {
    situation,
    editor,
    editorRef,
    /** The file's text as read (the preview's images). */
    filePath: filePath ?? edit.file_path,
    save: () => void save(),
    saveAsNewNote: () => void save(true),
    discard: () => void editor.cancel(),
    largeActions,
  };
}
