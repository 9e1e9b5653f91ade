import { FileText, Plus } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { invoke, type NoteEntry } from "../../bridge";
import {
  askConfirm,
  confirmAndRemove,
  DetailPane,
  EmptyState,
  isComposingKey,
  ListDetailPage,
  ListPaneSurface,
  NoteComposer,
  OpenDocumentView,
  PagedFileRow,
  PagedListBody,
  PaneTabHeader,
  RefreshButton,
  saveRepositoryEdit,
  useDocumentEditor,
  useFileListReader,
  usePagedFileList,
  usePendingOpenPath,
} from "../../components";
import { showToast } from "../../components/toast";
import { useI18n, useRerenderEvery } from "../../i18n";
import { displayAccelerator, useShortcuts } from "../../shortcuts";
import { useAppStore, type NotesTab } from "../../stores";
import { appendAttachment, manualNotePath, notesTabInfo, notesTabOfPath, noteRowTitle, NOTES_TABS } from "./note-rules";
import { attachmentPasteHandler } from "./pasted-files";

export interface NotesPageProps {
  /** The page is the one shown. */
  active: boolean;
  /** Raised by the root view to put the focus into the composer. */
  focusTrigger?: number;
  onFocusSidebar?: () => void;
  enterTrigger?: number;
}

/** True when a Docs note of this title would replace an existing file. */
async function manualNoteExists(title: string): Promise<boolean> {
  try {
    await invoke("resolve_sync_path", { relPath: manualNotePath(title) });
    return true;
  } catch {
    return false;
  }
}

/** The user's own notes: quick scratch notes and titled documents, with a composer above each list. */
export function NotesPage({ active, focusTrigger = 0 }: NotesPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const shortcuts = useShortcuts();
  const tab = useAppStore((s) => s.notesTab);
  const setNotesTab = useAppStore((s) => s.setNotesTab);
  const tabInfo = notesTabInfo(tab);

  const [note, setNote] = useState("");
  const [title, setTitle] = useState("");
  const [saving, setSaving] = useState(false);
  const savingNote = useRef(false);
  const savingEdit = useRef(false);
  const composing = useRef(false);
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  // A note asked for on the other tab, opened once that tab's list is up.
  const openAfterTabSwitch = useRef<string | null>(null);

  const loadPage = useCallback(
    (offset: number, limit: number) => invoke("list_files_page", { folder: tabInfo.folder, offset, limit }),
    [tabInfo.folder],
  );
  const list = usePagedFileList<NoteEntry>({ loadPage });
  const { detail, editor } = useDocumentEditor({
    detail: { onOpened: (path) => list.scrollRowIntoView(path) },
    editor: { inputRef: editorRef },
  });
  const editText = useRef(editor.editContent);
  editText.current = editor.editContent;
  const path = detail.selectedFile;

  // First display and every tab switch: the tab's first page, nothing open.
  useEffect(() => {
    void list.loadFiles();
    void detail.clearDetail().then(() => {
      const wanted = openAfterTabSwitch.current;
      openAfterTabSwitch.current = null;
      if (wanted) void detail.openFile(wanted, true);
    });
  }, [loadPage]);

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

  useFileListReader({
    active,
    folder: "notes",
    list,
    detail,
    selectFromEmpty: true,
    allowFromEditable: (e) => e.target === composerRef.current && composerRef.current?.value.trim() === "",
  });

  const refresh = () => {
    void list.loadFiles();
    if (path && !editor.editing) void detail.openFile(path);
  };

  const create = async () => {
    if (savingNote.current) return;
    const manual = tab === "manual";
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
      showToast(`Error: ${String(error)}`, true);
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

  const save = async () => {
    if (!path || savingEdit.current) return;
    savingEdit.current = true;
    const content = editor.editContent;
    const result = await saveRepositoryEdit(editor, path, content);
    savingEdit.current = false;
    if (!result) return;
    detail.setContent(content);
    editor.complete();
    showToast(result.message);
    void list.loadFiles();
    // The desktop side stamps the front matter: the next edit starts from the stored text.
    void detail.reread(path);
  };

  const remove = async () => {
    if (!path || !(await confirmAndRemove(t("notes.deleteConfirm"), () => invoke("delete_note", { filePath: path })))) return;
    editor.reset();
    await detail.clearDetail();
    showToast(t("notes.noteDeleted"));
    void list.loadFiles();
  };

  const manual = tab === "manual";
  const canSend = note.trim() !== "" && !saving && (!manual || title.trim() !== "");

  const left = (
    <ListPaneSurface>
      <PaneTabHeader
        tabs={NOTES_TABS.map((info) => ({ id: info.id, label: t(info.label), icon: info.icon }))}
        active={tab}
        onChange={(id) => void switchTab(id)}
        actions={<RefreshButton onClick={refresh} />}
      />
      <NoteComposer
        showTitle={manual}
        title={title}
        onTitleChange={setTitle}
        titlePlaceholder={t("notes.placeholderTitle")}
        note={note}
        onNoteChange={setNote}
        notePlaceholder={t(manual ? "notes.placeholderManual" : "notes.placeholderScratch")}
        textareaRef={composerRef}
        saving={saving}
        locked={saving}
        disabled={!canSend}
        helperText={t(saving ? "notes.saving" : "notes.enterToSave")}
        showHelper
        onKeyDown={onComposerKey}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
        onPaste={attachmentPasteHandler((markdown) => setNote((text) => appendAttachment(text, markdown)), () => !savingNote.current)}
        onSubmit={() => void create()}
      />
      <PagedListBody
        list={list}
        loadingText={t("notes.loading")}
        empty={
          <EmptyState
            compact
            icon={FileText}
            title={t("notes.noNotes", t(tabInfo.label))}
            description={t(manual ? "notes.docsHint" : "notes.useInputAbove")}
          />
        }
      >
        {list.files.map((entry) => (
          <PagedFileRow key={entry.path} entry={entry} list={list} detail={detail} title={noteRowTitle(entry)} />
        ))}
      </PagedListBody>
    </ListPaneSurface>
  );

  const right = (
    <DetailPane>
      {path ? (
        <OpenDocumentView
          active={active}
          path={path}
          detail={detail}
          editor={editor}
          sourceType="note"
          onSave={() => void save()}
          onRefresh={refresh}
          onDelete={() => void remove()}
          editTitle={t("notes.edit")}
          saveTitle={t("notes.save")}
          onPaste={attachmentPasteHandler((markdown) => {
            editText.current = appendAttachment(editText.current, markdown);
            editor.setEditContent(editText.current);
          })}
          textareaRef={editorRef}
        />
      ) : (
        <EmptyState
          full
          icon={Plus}
          title={t("notes.selectOrCreate")}
          description={t("notes.cmdN", displayAccelerator(shortcuts.quick_note))}
        />
      )}
    </DetailPane>
  );

  return <ListDetailPage panelKey="notes" left={left} right={right} />;
}
