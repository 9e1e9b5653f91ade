import { useEffect, useRef } from "react";
import { invoke } from "../../bridge";
import { useSyncStore } from "../../stores/sync-store";
import type { DocumentDetail } from "../list/useDocumentDetailState";
import { useFilesChangedRefresh } from "../list/useFilesChangedRefresh";
import { diskChangeAction } from "./disk-change";
import { askReloadChangedFile } from "./questions";
import type { EditorState } from "./useEditorState";

/**
 * Keeps the open document in step with its file: after a change in its
 * folder, and after every sync (a pull may replace files faster than the
 * watcher announces them), the file is read again; a new text replaces the
 * shown one when no unsaved edit is open, and otherwise the user chooses to
 * reload or to keep the edit (a later save then asks before overwriting;
 * dropping it instead shows the file as it is then).
 * A file that can no longer be read leaves the shown text. Nothing is read
 * while `isBusy` (a save of the page is running).
 */
export function useFollowFileOnDisk(detail: DocumentDetail, editor?: EditorState, isBusy?: () => boolean): void {
  const latest = useRef({ detail, editor, isBusy });
  latest.current = { detail, editor, isBusy };
  const kept = useRef<string | null>(null);
  const checking = useRef(false);
  const path = detail.selectedFile;
  const folder = path && path.includes("/") ? path.slice(0, path.indexOf("/")) : "";

  const check = async () => {
    const open = latest.current.detail.selectedFile;
    if (!open || checking.current || latest.current.isBusy?.()) return;
    checking.current = true;
    try {
      let disk: string;
      try {
        disk = await invoke("read_file", { filePath: open });
      } catch {
        return;
      }
      const now = latest.current;
      if (now.detail.selectedFile !== open || now.isBusy?.()) return;
      const action = diskChangeAction(now.detail.rawFileContent, disk, now.editor?.dirty ?? false, kept.current);
      if (action === "none") return;
      if (action === "ask") {
        kept.current = disk;
        if (!(await askReloadChangedFile())) return;
      }
      const after = latest.current;
      if (after.detail.selectedFile !== open) return;
      kept.current = null;
      if (after.editor?.editing) after.editor.reset();
      after.detail.setContent(disk);
    } finally {
      checking.current = false;
    }
  };

  useEffect(() => {
    kept.current = null;
  }, [path]);
  // An edit kept over a change on disk that then ends unsaved leaves the
  // reader with the text from before the change: it is read again.
  const editing = editor?.editing ?? false;
  useEffect(() => {
    if (!editing && kept.current !== null) void check();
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
