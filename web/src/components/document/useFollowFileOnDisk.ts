import { useEffect, useRef } from "react";
import { invoke, isMissingFileError } from "../../bridge";
import { t } from "../../i18n";
import { showToast, toastError } from "../services";
import { fileNameOf } from "../list/file-name";
import { useSyncStore } from "../../stores/sync-store";
import type { DocumentDetail } from "../list/useDocumentDetailState";
import { useFilesChangedRefresh } from "../list/useFilesChangedRefresh";
import { diskChangeAction } from "./disk-change";
import { findMovedFile } from "./moved-file";
import { askKeepMovedEdit, askKeepRemovedEdit, askReloadChangedFile } from "./questions";
import type { EditorState } from "./useEditorState";

export interface FollowFileOptions {
  /** A save of the page is running: the file is not read meanwhile. */
  isBusy?: () => boolean;
  /** The file's text for an edit's text (a clip's edit is its body, the file adds its front matter). */
  fileText?: (edit: string) => string;
}

/**
 * Keeps the open document in step with its file: after a change in its
 * folder, and after every sync (a pull may replace files faster than the
 * watcher announces them), the file is read again; a new text replaces the
 * shown one when no unsaved edit is open, and otherwise the user chooses to
 * reload or to keep the edit (a later save then asks before overwriting;
 * dropping it instead shows the file as it is then).
 * A file that is gone was moved when another file of its folder holds the
 * text it had (a pull's rename, another program's `mv`): the reader follows
 * it there, and during an unsaved edit the user chooses at once: the edit
 * goes into the moved note, or a new note beside it, or is dropped; a
 * question closed without an answer leaves the edit open on the moved note,
 * where its Save writes. A file that is gone otherwise (a pull removed it)
 * closes the reader, with a word; during an unsaved edit the user chooses
 * at once: the edit becomes the note again, or a new note beside it, or is
 * dropped; a question closed without an answer leaves the edit open, and
 * its Save writes the note again. A file that cannot be read for another
 * reason leaves the shown text. Nothing is read while `isBusy`. A change
 * announced while the file is being read (or while the user is asked about
 * it) reads it once more afterwards, so that the reader ends with the last.
 */
export function useFollowFileOnDisk(detail: DocumentDetail, editor?: EditorState, options: FollowFileOptions = {}): void {
  const latest = useRef({ detail, editor, isBusy: options.isBusy, fileText: options.fileText });
  latest.current = { detail, editor, isBusy: options.isBusy, fileText: options.fileText };
  const kept = useRef<string | null>(null);
  // The open file was found gone during an unsaved edit (and said so).
  const gone = useRef(false);
  // Where it went is being looked up, or the user is being asked about it.
  const looking = useRef(false);
  const checking = useRef(false);
  // A change announced while the file was being read: read it once more after.
  const checkAgain = useRef(false);
  const path = detail.selectedFile;
  const folder = path && path.includes("/") ? path.slice(0, path.indexOf("/")) : "";

  const check = async () => {
    const open = latest.current.detail.selectedFile;
    if (!open || latest.current.isBusy?.()) return;
    if (checking.current) {
      checkAgain.current = true;
      return;
    }
    checking.current = true;
    try {
      let disk: string;
      try {
        disk = await invoke("read_file", { filePath: open });
      } catch (error) {
        if (isMissingFileError(error)) void fileGone(open);
        return;
      }
      gone.current = false;
      const now = latest.current;
      if (now.detail.selectedFile !== open || now.isBusy?.()) return;
      const action = diskChangeAction(now.detail.rawFileContent, disk, now.editor?.dirty ?? false, kept.current);
      if (action === "none") return;
      if (action === "ask") {
        kept.current = disk;
        now.editor?.bringForward();
        if (!(await askReloadChangedFile(fileNameOf(open)))) return;
      }
      const after = latest.current;
      if (after.detail.selectedFile !== open) return;
      kept.current = null;
      if (after.editor?.editing) after.editor.reset();
      after.detail.setContent(disk);
    } finally {
      checking.current = false;
      if (checkAgain.current) {
        checkAgain.current = false;
        void check();
      }
    }
  };

  // The file is gone: moved, or else removed. A removed file's reader
  // closes; an unsaved edit of it is the user's to keep (asked once), and
  // the reader closes when it ends.
  const fileGone = async (open: string) => {
    if (looking.current || latest.current.detail.selectedFile !== open) return;
    looking.current = true;
    try {
      await goneFrom(open);
    } finally {
      looking.current = false;
    }
  };

  const goneFrom = async (open: string) => {
    // A removal already said during the edit is not looked up again.
    const moved = gone.current ? null : await findMovedFile(open, latest.current.detail.rawFileContent);
    const now = latest.current;
    if (now.detail.selectedFile !== open) return;
    if (moved !== null) {
      await fileMoved(open, moved);
      return;
    }
    if (!now.editor?.dirty) {
      now.detail.closeGone(open);
      return;
    }
    if (gone.current) return;
    gone.current = true;
    now.editor.bringForward();
    const choice = await askKeepRemovedEdit(fileNameOf(open));
    const after = latest.current;
    const editor = after.editor;
    if (after.detail.selectedFile !== open || !editor?.editing) return;
    if (choice === null) {
      showToast(t("common.fileGoneWhileEditing", fileNameOf(open)));
    } else if (choice === "discard") {
      editor.reset();
      after.detail.closeGone(open);
    } else {
      await keepRemovedEdit(open, editor.editContent, choice === "keepAsNew");
    }
  };

  // The file was moved to `to`: the reader follows it, and an unsaved edit
  // goes where the user says.
  const fileMoved = async (open: string, to: string) => {
    const now = latest.current;
    if (!now.editor?.dirty) {
      now.detail.followMove(open, to);
      showToast(t("common.fileMoved", fileNameOf(open), to));
      return;
    }
    const choice = await askKeepMovedEdit(fileNameOf(open), to);
    const after = latest.current;
    const editor = after.editor;
    if (after.detail.selectedFile !== open || !editor?.editing) return;
    after.detail.followMove(open, to);
    if (choice === null) {
      showToast(t("common.fileMovedFollowing", fileNameOf(open), to));
    } else if (choice === "discard") {
      editor.reset();
    } else if (choice === "keepAsNew") {
      await keepRemovedEdit(to, editor.editContent, true);
    } else {
      await keepInMovedNote(to, editor.editContent);
    }
  };

  // The edit, written into the moved note (which holds the text the edit
  // started from); the edit ends and the reader shows what was written.
  const keepInMovedNote = async (to: string, edit: string) => {
    const content = latest.current.fileText?.(edit) ?? edit;
    try {
      await invoke("update_note", { filePath: to, content });
    } catch (error) {
      toastError(error);
      return;
    }
    const now = latest.current;
    if (now.detail.selectedFile !== to) return;
    now.editor?.reset();
    now.detail.setContent(content);
    void now.detail.reread(to);
    showToast(t("common.keptInMovedNote", to));
  };

  // The edit, written as the note again or as a new note beside it; the
  // edit ends and the reader shows what was written.
  const keepRemovedEdit = async (open: string, edit: string, asNew: boolean) => {
    const content = latest.current.fileText?.(edit) ?? edit;
    let written;
    try {
      written = await invoke("restore_note", { filePath: open, content, asNew });
    } catch (error) {
      toastError(error);
      return;
    }
    const now = latest.current;
    if (now.detail.selectedFile !== open) return;
    gone.current = false;
    now.editor?.reset();
    if (asNew) {
      void now.detail.openFile(written.path, false, true);
      showToast(t("common.keptAsNewNote", written.path));
    } else {
      now.detail.setContent(content);
      void now.detail.reread(open);
      showToast(t("common.keptAsNote", fileNameOf(open)));
    }
  };

  useEffect(() => {
    kept.current = null;
    gone.current = false;
  }, [path]);
  // An edit kept over a change on disk that then ends unsaved leaves the
  // reader with the text from before the change (or of a file that is
  // gone): it is read again.
  const editing = editor?.editing ?? false;
  useEffect(() => {
    if (!editing && (kept.current !== null || gone.current)) void check();
  }, [editing]);
  useFilesChangedRefresh(folder ? [folder] : [], () => void check(), { active: folder !== "" });
  useEffect(
    () =>
      useSyncStore.subscribe((state, previous) => {
        if (previous.state === "syncing" && state.state !== "syncing") void check();
      }),
    [],
  );
}
