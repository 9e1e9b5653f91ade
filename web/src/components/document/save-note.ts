import { invoke, isMissingFileError, type NoteResult } from "../../bridge";
import { toastError } from "../services";
import { findMovedFile } from "./moved-file";
import type { EditorState } from "./useEditorState";

/**
 * Writes an edited repository file with `update_note`, asking first when the
 * file changed since the edit started. A file that is gone meanwhile was
 * moved when another file of its folder holds `original` (the text read
 * before the edit): the edit is written there, and the result names that
 * path (the caller's detail follows it). Otherwise (a sync or another
 * program removed it) it is written again at its path (`restore_note`): the
 * user asked to save this text there. `shown` maps the file's text to what
 * the edit started from (a clip's body, for instance). Resolves with the
 * result, or null when the user kept the edit or the save failed (shown as
 * an error toast).
 */
export async function saveRepositoryEdit(
  editor: Pick<EditorState, "saveChecked">,
  filePath: string,
  content: string,
  original: string,
  shown: (raw: string) => string = (raw) => raw,
): Promise<NoteResult | null> {
  let gone = false;
  let written = filePath;
  const write = async () => {
    if (!gone) return invoke("update_note", { filePath, content });
    const moved = await findMovedFile(filePath, original);
    if (moved === null) return invoke("restore_note", { filePath, content });
    written = moved;
    return invoke("update_note", { filePath: moved, content });
  };
  try {
    const outcome = await editor.saveChecked(
      () =>
        invoke("read_file", { filePath }).then(shown, (error: unknown) => {
          gone = isMissingFileError(error);
          throw error;
        }),
      write,
    );
    return outcome.saved ? { ...outcome.result, path: written } : null;
  } catch (error) {
    toastError(error);
    return null;
  }
}
