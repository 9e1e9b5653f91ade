import { useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { invoke, type NoteEntry, type NoteResult } from "../../bridge";
import type { PanelKey } from "../../stores/app-store";
import { ListDetailPage } from "../controls/ListDetailPage";
import { DetailPane, ListPaneSurface, PageFrame } from "../controls/panes";
import { OpenDocumentView, type OpenDocumentViewProps } from "../document/OpenDocumentView";
import { askConfirm } from "../document/questions";
import { saveRepositoryEdit } from "../document/save-note";
import { useDocumentEditor } from "../document/useDocumentEditor";
import type { EditorState } from "../document/useEditorState";
import { showToast, toastError } from "../toast";
import type { DocumentDetail } from "./useDocumentDetailState";
import { useFileListReader } from "./useFileListReader";
import { neighbourAfterDelete } from "./paged-list";
import { usePagedFileList, type PagedFileList } from "./usePagedFileList";

// The list-and-detail frame of the main window's list pages, and the model of
// a page that lists one repository folder: its paged rows, the open document
// with its editor, the arrow keys, the refresh on the folder's changes, save
// and delete. A fix to how lists behave is made here once for every page.

interface DocumentListParts {
  /** The list pane's header (a title or tabs, with the page's actions). */
  header: ReactNode;
  /** Between the header and the rows (the notes composer). */
  aboveList?: ReactNode;
  /** The scrolling body with the rows. */
  list: ReactNode;
  /** Under the rows (the clipboard's footer). */
  belowList?: ReactNode;
  /** The open document, or null while none is open. */
  detail: ReactNode | null;
}

export type DocumentListPageProps = DocumentListParts &
  (
    | {
        /** The list beside the detail, the list collapsible, the split shared by every page. */
        layout?: "split";
        panelKey: PanelKey;
        /** The detail pane while no document is open. */
        emptyDetail: ReactNode;
      }
    | {
        /** One column: the list, or the open document in its place (the search page). */
        layout: "stacked";
      }
  );

/** The list and the open document of a list page, in one of the two arrangements. */
export function DocumentListPage(props: DocumentListPageProps) {
  const { header, aboveList, list, belowList, detail } = props;
  if (props.layout === "stacked") {
    return (
      <PageFrame column>
        {detail !== null ? (
          <DetailPane>{detail}</DetailPane>
        ) : (
          <>
            {header}
            {aboveList}
            {list}
            {belowList}
          </>
        )}
      </PageFrame>
    );
  }
  const left = (
    <ListPaneSurface>
      {header}
      {aboveList}
      {list}
      {belowList}
    </ListPaneSurface>
  );
  return <ListDetailPage panelKey={props.panelKey} left={left} right={<DetailPane>{detail ?? props.emptyDetail}</DetailPane>} />;
}

export interface DocumentListOptions {
  /** The page is shown. */
  active: boolean;
  /** The repository folder `list_files_page` reads. */
  folder: string;
  /** The folder whose `files-changed` reload the list (default: `folder`). */
  changesFolder?: string;
  /** Reload the list whenever the page is shown again. */
  reloadWhenShown?: boolean;
  preventConcurrentLoads?: boolean;
  selectFromEmpty?: boolean;
  allowFromEditable?: (event: KeyboardEvent) => boolean;
  /** The editor's text area. */
  editorRef?: RefObject<HTMLTextAreaElement | null>;
  /** An edit starts from the text as read (not the text as shown). */
  editFromRaw?: boolean;
  /** The editor forgets its text when an edit is cancelled or saved. */
  clearEditorContent?: boolean;
  /**
   * After a save: "continue" keeps editing from the stored text, "close"
   * ends the edit and reads the list again (and, with `rereadAfterSave`, the file).
   */
  afterSave?: "continue" | "close";
  rereadAfterSave?: boolean;
  /** The toast of a save. */
  savedText?: (result: NoteResult) => string;
  onSaved?: (path: string, content: string) => void;
  /**
   * Deleting the open file: asks `confirm`, then runs `command` (which may
   * ask more and resolve false to stop); a failure is an error toast.
   */
  remove?: {
    confirm: string;
    command?: (path: string) => Promise<unknown>;
    deleted: string;
    /** What opens next: nothing, the row that took the deleted one's place, or the first row. */
    then?: "close" | "neighbour" | "first";
  };
}

export interface DocumentListModel {
  list: PagedFileList<NoteEntry>;
  detail: DocumentDetail;
  editor: EditorState;
  /** The open file. */
  path: string | null;
  /** A save is running. */
  saving: boolean;
  /** Reads the list from its first page and the open file again (unless it is being edited). */
  refresh: () => void;
  save: () => Promise<void>;
  remove: () => Promise<void>;
}


const deleteNote = (filePath: string) => invoke("delete_note", { filePath });


export function useDocumentList(options: DocumentListOptions): DocumentListModel {
  const { active, folder } = options;
  const loadPage = useCallback(
    (offset: number, limit: number) => invoke("list_files_page", { folder, offset, limit }),
    [folder],
  );
  const list = usePagedFileList<NoteEntry>({ loadPage, preventConcurrentLoads: options.preventConcurrentLoads });
  const savingRef = useRef(false);
  const { detail, editor } = useDocumentEditor({
    isBusy: () => savingRef.current,
    detail: {
      resetEditorContent: options.editFromRaw ? (raw) => raw : undefined,
      onOpened: (path) => list.scrollRowIntoView(path),
    },
    editor: {
      inputRef: options.editorRef,
      clearContentOnCancel: options.clearEditorContent,
      clearContentOnComplete: options.clearEditorContent,
    },
  });
  const path = detail.selectedFile;
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (options.reloadWhenShown && active) void list.loadFiles();
  }, [active]);

  useFileListReader({
    active,
    folder: options.changesFolder ?? folder,
    list,
    detail,
    selectFromEmpty: options.selectFromEmpty,
    allowFromEditable: options.allowFromEditable,
  });

  const refresh = () => {
    void list.loadFiles();
    if (path && !editor.editing) void detail.openFile(path);
  };

  const save = async () => {
    if (!path || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const content = editor.editContent;
    try {
      const result = await saveRepositoryEdit(editor, path, content, detail.rawFileContent);
      if (!result) return;
      detail.followMove(path, result.path);
      detail.setContent(content);
      options.onSaved?.(path, content);
      if (options.afterSave === "continue") {
        showToast(options.savedText?.(result) ?? result.message);
        // The edit goes on from the file as stored (its front matter is stamped).
        const stored = await detail.reread(result.path);
        if (stored !== null) editor.continueAfterSave(content, stored);
        return;
      }
      editor.complete();
      showToast(options.savedText?.(result) ?? result.message);
      // Newest first: the saved row moves up, and the list follows it.
      void list.loadFiles().then(() => list.scrollRowIntoView(path));
      // The desktop side stamps the front matter: the next edit starts from the stored text.
      if (options.rereadAfterSave) void detail.reread(result.path);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const remove = async () => {
    const removal = options.remove;
    if (!path || !removal || !(await askConfirm(removal.confirm))) return;
    try {
      if ((await (removal.command ?? deleteNote)(path)) === false) return;
    } catch (error) {
      toastError(error);
      return;
    }
    const index = list.files.findIndex((e) => e.path === path);
    const remaining = list.files.filter((e) => e.path !== path);
    editor.reset();
    const then = removal.then ?? "close";
    const next = then === "neighbour" ? neighbourAfterDelete(index, list.files.length) : null;
    if (next !== null) void detail.openFile(remaining[next].path, false, true);
    else await detail.clearDetail();
    showToast(removal.deleted);
    if (then === "first" && remaining.length > 0) void detail.openFile(remaining[0].path);
    void list.loadFiles();
  };

  return { list, detail, editor, path, saving, refresh, save, remove };
}

export type ListDocumentViewProps = Omit<OpenDocumentViewProps, "path" | "detail" | "editor" | "onSave" | "onRefresh" | "onDelete"> & {
  model: DocumentListModel;
  /** The toolbar offers delete (default true). */
  deletable?: boolean;
};

/** The open document of a folder's list, or null while none is open: save, refresh and delete are the model's. */
export function ListDocumentView({ model, deletable = true, ...view }: ListDocumentViewProps) {
  if (!model.path) return null;
  return (
    <OpenDocumentView
      {...view}
      path={model.path}
      detail={model.detail}
      editor={model.editor}
      onSave={model.save}
      onRefresh={model.refresh}
      onDelete={deletable ? () => void model.remove() : undefined}
    />
  );
}
