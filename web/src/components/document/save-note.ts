import { invoke, isMissingFileError, type NoteResult } from "../../bridge";
import { toastError } from "../services";
import type { EditorState } from "./useEditorState";

/**
 * Writes an edited repository file with `update_note`, asking first when the
 * file changed since the edit started. A file that is gone meanwhile (a
 * sync or another program removed or moved it) is written again at its path
 * (`restore_note`): the user asked to save this text there. `shown` maps the
 * file's text to what the edit started from (a clip's body, for instance).
 * Resolves with the result, or null when the user kept the edit or the save
 * failed (shown as an error toast).
 */
export async function saveRepositoryEdit(
  editor: Pick<EditorState, "saveChecked">,
  filePath: string,
  content: string,
  shown: (raw: string) => string = (raw) => raw,
): Promise<NoteResult | null> {
  let gone = false;
  try {
    const outcome = await editor.saveChecked(
      () =>
        invoke("read_file", { filePath }).then(shown, (error: unknown) => {
          gone = isMissingFileError(error);
          throw error;
        }),
      () => (gone ? invoke("restore_note", { filePath, content }) : invoke("update_note", { filePath, content })),
    );
    return outcome.saved ? outcome.result : null;
  } catch (error) {
    toastError(error);
    return null;
  }
}
