import { useState } from "react";
import { invoke, type EditorFileResult, type EditorRoot } from "../../bridge";
import { askConfirm, type EditorState } from "../../components";
import { showToast, toastError } from "../../components/toast";
import { useI18n, type TextKey } from "../../i18n";
import { joinRel } from "./editor-home-rules";

export interface EditorHomeContext {
  root: EditorRoot;
  folder: string;
  openRel: string | null;
  editor: EditorState;
  /** Reads the shown folder again, keeping its rows until the answer. */
  relist: () => Promise<void>;
  openFile: (rel: string) => Promise<void>;
  clearSelection: () => void;
  /** Resolves true when an unsaved edit may be dropped. */
  leaveEdit: () => Promise<boolean>;
  setFolder: (rel: string) => void;
  setText: (text: string) => void;
}

/** The local directories page's file actions: save, delete, new file and new folder. */
export function useEditorHomeActions({ root, folder, openRel, editor, relist, openFile, clearSelection, leaveEdit, setFolder, setText }: EditorHomeContext) {
  const t = useI18n((s) => s.t);
  const [saving, setSaving] = useState(false);
  const [creatingFile, setCreatingFile] = useState(false);
  const [creatingFolder, setCreatingFolder] = useState(false);

  /** The command's message, or the page's own text when it has none. */
  const toastResult = (result: EditorFileResult, fallback: TextKey) => showToast(result.message || t(fallback));

  const save = async () => {
    const rel = openRel;
    if (rel === null || saving) return;
    const content = editor.editContent;
    setSaving(true);
    try {
      const outcome = await editor.saveChecked(
        () => invoke("read_editor_home_file", { root, rel }),
        () => invoke("write_editor_file", { root, rel, content }),
      );
      if (!outcome.saved) return;
      setText(content);
      editor.complete(content);
      toastResult(outcome.result, "editorHome.saved");
      void relist();
      void openFile(outcome.result.rel_path || rel);
    } catch (error) {
      toastError(error);
    } finally {
      setSaving(false);
    }
  };

  const remove = async () => {
    const rel = openRel;
    if (rel === null || !(await askConfirm(t("editorHome.deleteConfirm")))) return;
    try {
      const result = await invoke("delete_editor_file", { root, rel });
      clearSelection();
      toastResult(result, "editorHome.deleted");
      void relist();
    } catch (error) {
      toastError(error);
    }
  };

  const newFile = async () => {
    if (creatingFile || !(await leaveEdit())) return;
    setCreatingFile(true);
    try {
      const rel = root === "anonymous" ? null : joinRel(folder, `${t("editorHome.untitled")}.md`);
      const result = await invoke("create_editor_file", { root, rel, initialContent: "" });
      toastResult(result, "editorHome.created");
      void relist();
      await openFile(result.rel_path);
      editor.startEditing({ content: "", focus: false });
    } catch (error) {
      toastError(error);
    } finally {
      setCreatingFile(false);
    }
  };

  const newFolder = async () => {
    if (creatingFolder || !(await leaveEdit())) return;
    setCreatingFolder(true);
    const rel = joinRel(folder, t("editorHome.newFolderName"));
    try {
      const result = await invoke("create_editor_directory", { root, rel });
      toastResult(result, "editorHome.created");
      clearSelection();
      setFolder(result.rel_path || rel);
    } catch (error) {
      // A folder of that name already there is entered all the same, with the command's message.
      const isFolder = await invoke("list_editor_directory", { root, rel }).then(
        () => true,
        () => false,
      );
      if (isFolder) {
        showToast(String(error));
        clearSelection();
        setFolder(rel);
      } else {
        toastError(error);
      }
    } finally {
      setCreatingFolder(false);
    }
  };

  return { saving, creatingFile, creatingFolder, save, remove, newFile, newFolder };
}
