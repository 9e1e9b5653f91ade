import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke } from "../../bridge";
import { askConfirm, isComposingKey, useDocumentList, usePendingOpenPath } from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n } from "../../i18n";
import { useAppStore, type NotesTab } from "../../stores";
import { appendAttachment, manualNotePath, notesTabInfo, notesTabOfPath } from "./note-rules";

/** True when a Docs note of this title would replace an existing file. */
async function manualNoteExists(title: string): Promise<boolean> {
  try {
    await invoke("resolve_sync_path", { relPath: manualNotePath(title) });
    return true;
  } catch {
    return false;
  }
}

/**
 * The notes page's model: the tab's list and open note (the shared document
 * list), the composer's title and text, creating a note, and switching tabs
 * without losing an unsaved edit.
 */
export function useNotesPage(active: boolean, focusTrigger: number) {
  const t = useI18n((s) => s.t);
  const tab = useAppStore((s) => s.notesTab);
  const setNotesTab = useAppStore((s) => s.setNotesTab);
  const tabInfo = notesTabInfo(tab);
  const manual = tab === "manual";

  const [note, setNote] = useState("");
  const [title, setTitle] = useState("");
  const [saving, setSaving] = useState(false);
  const savingNote = useRef(false);
  const composing = useRef(false);
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  // A note asked for on the other tab, opened once that tab's list is up.
  const openAfterTabSwitch = useRef<string | null>(null);

  const documents = useDocumentList({
    active,
    folder: tabInfo.folder,
    changesFolder: "notes",
    selectFromEmpty: true,
    allowFromEditable: (e) => e.target === composerRef.current && composerRef.current?.value.trim() === "",
    editorRef,
    rereadAfterSave: true,
    remove: { confirm: t("notes.deleteConfirm"), deleted: t("notes.noteDeleted") },
  });
  const { list, detail, editor } = documents;
  const editText = useRef(editor.editContent);
  editText.current = editor.editContent;

  // First display and every tab switch: the tab's first page, nothing open.
  useEffect(() => {
    void list.loadFiles();
    void detail.clearDetail().then(() => {
      const wanted = openAfterTabSwitch.current;
      openAfterTabSwitch.current = null;
      if (wanted) void detail.openFile(wanted, true);
    });
  }, [tabInfo.folder]);

  // Switching a tab drops the open note: ask first when its edit is unsaved.
  const switchTab = async (next: NotesTab, thenOpen: string | null = null) => {
    if (next === useAppStore.getState().notesTab) return;
    if (!(await editor.confirmDiscard())) return;
    editor.reset();
    openAfterTabSwitch.current = thenOpen;
    setNotesTab(next);
  };

  usePendingOpenPath("notes", (pending) => {
    const target = notesTabOfPath(pending);
    if (target === useAppStore.getState().notesTab) void detail.openFile(pending, true);
    else void switchTab(target, pending);
  });

  useEffect(() => {
    if (active && focusTrigger > 0) composerRef.current?.focus();
  }, [focusTrigger]);

  const create = async () => {
    if (savingNote.current) return;
    if (note.trim() === "" || (manual && title.trim() === "")) return;
    savingNote.current = true;
    setSaving(true);
    try {
      if (manual && (await manualNoteExists(title)) && !(await askConfirm(t("notes.replaceConfirm", title), t("notes.replaceTitle")))) {
        return;
      }
      const result = manual
        ? await invoke("create_manual", { title, content: note, append: false })
        : await invoke("create_note", { content: note });
      showToast(result.message);
      setNote("");
      setTitle("");
      void list.loadFiles();
    } catch (error) {
      toastError(error);
    } finally {
      savingNote.current = false;
      setSaving(false);
    }
  };

  const onComposerKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || isComposingKey(e, composing.current)) return;
    e.preventDefault();
    void create();
  };

  return {
    documents,
    tab,
    tabInfo,
    manual,
    switchTab,
    composer: {
      note,
      setNote,
      title,
      setTitle,
      saving,
      canSend: note.trim() !== "" && !saving && (!manual || title.trim() !== ""),
      ref: composerRef,
      create,
      onKeyDown: onComposerKey,
      setComposing: (on: boolean) => (composing.current = on),
      /** A pasted file or image becomes a link at the end of the note. */
      attach: (markdown: string) => setNote((text) => appendAttachment(text, markdown)),
      acceptsPaste: () => !savingNote.current,
    },
    editorRef,
    /** A file or image pasted into the editor becomes a link at the end of the edit. */
    attachToEdit: (markdown: string) => {
      editText.current = appendAttachment(editText.current, markdown);
      editor.setEditContent(editText.current);
    },
  };
}
