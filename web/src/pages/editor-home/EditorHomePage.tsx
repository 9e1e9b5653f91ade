import { File, FilePlus, Folder, FolderOpen, FolderPlus, Plus, Trash2, ArrowUp } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type EditorDataRoots, type EditorDirEntry, type EditorFileResult, type EditorRoot } from "../../bridge";
import {
  ActionButton,
  askConfirm,
  DetailPane,
  EmptyState,
  FileListItem,
  fileNameOf,
  ListDetailPage,
  ListPaneBody,
  ListPaneSurface,
  LoadingState,
  OutsideFileView,
  PaneHeader,
  RefreshButton,
  SegmentedChoice,
  useEditorState,
  useListKeyboardNavigation,
  useListNavigation,
  WindowedRows,
} from "../../components";
import { showToast } from "../../components/toast";
import { useI18n, type TextKey } from "../../i18n";
import type { EditorOpenTarget } from "../page-types";
import {
  EDITOR_ROOTS,
  enterTarget,
  fallbackRoot,
  isMarkdownName,
  joinRel,
  keptHighlight,
  locationText,
  locationTooltip,
  openTargetStep,
  parentFolder,
  rootExists,
  rootPath,
} from "./editor-home-rules";
import "./editor-home.css";

export interface EditorHomePageProps {
  /** The page is the one shown. */
  active: boolean;
  /** A file to show, handed over by the root view. */
  openTarget?: EditorOpenTarget | null;
  onOpenTargetConsumed?: () => void;
}

const errorToast = (error: unknown) => showToast(`Error: ${String(error)}`, true);

/**
 * A small file browser and editor over the assistants' own folders and the
 * drafts folder. Every path it sends is relative to the shown root; the
 * commands refuse any that leaves it.
 */
export function EditorHomePage({ active, openTarget = null, onOpenTargetConsumed }: EditorHomePageProps) {
  const t = useI18n((s) => s.t);
  // undefined: not answered yet; null: the roots could not be read.
  const [roots, setRoots] = useState<EditorDataRoots | null | undefined>(undefined);
  const [root, setRoot] = useState<EditorRoot>("claude");
  const [folder, setFolder] = useState("");
  const [entries, setEntries] = useState<EditorDirEntry[]>([]);
  const [listing, setListing] = useState(true);
  const [listError, setListError] = useState("");
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [openRel, setOpenRel] = useState<string | null>(null);
  const [text, setText] = useState("");
  const [absolutePath, setAbsolutePath] = useState("");
  const [reading, setReading] = useState(false);
  const [readError, setReadError] = useState("");
  const [saving, setSaving] = useState(false);
  const [creatingFile, setCreatingFile] = useState(false);
  const [creatingFolder, setCreatingFolder] = useState(false);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const editor = useEditorState({ sourceContent: text, inputRef: editorRef });

  // Where the page is, as the answers see it when they arrive.
  const where = useRef({ root, folder, openRel });
  where.current = { root, folder, openRel };
  // Only the newest listing and the newest opening apply.
  const listNumber = useRef(0);
  const openNumber = useRef(0);

  const clearSelection = useCallback(() => {
    openNumber.current++;
    setHighlighted(null);
    setOpenRel(null);
    setText("");
    setAbsolutePath("");
    setReadError("");
    setReading(false);
    editor.reset();
  }, [editor.reset]);

  const loadRoots = useCallback(async () => {
    try {
      const answer = await invoke("get_editor_data_roots", {});
      setRoots(answer);
      const next = fallbackRoot(answer, where.current.root);
      // The open file belongs to the old root: an edit must not be written under the new one.
      if (next !== where.current.root) {
        clearSelection();
        setRoot(next);
      }
    } catch (error) {
      console.error("Reading the editor roots failed:", error);
      setRoots(null);
    }
  }, [clearSelection]);

  // A listing of another folder starts empty ("Loading..."); a refresh of the
  // same folder keeps its rows, and the scroll position, until the answer.
  const listFolder = useCallback(async (from: EditorRoot, rel: string, fresh: boolean) => {
    const mine = ++listNumber.current;
    setListing(true);
    setListError("");
    if (fresh) setEntries([]);
    try {
      const answer = await invoke("list_editor_directory", { root: from, rel });
      if (mine !== listNumber.current) return;
      setEntries(answer);
      setHighlighted((h) => keptHighlight(h, answer));
    } catch (error) {
      if (mine !== listNumber.current) return;
      setEntries([]);
      setHighlighted(null);
      setListError(String(error));
    } finally {
      if (mine === listNumber.current) setListing(false);
    }
  }, []);
  const relist = () => listFolder(where.current.root, where.current.folder, false);

  const openFile = useCallback(async (rel: string) => {
    const mine = ++openNumber.current;
    const from = where.current.root;
    setHighlighted(rel);
    setOpenRel(rel);
    setText("");
    setAbsolutePath("");
    setReadError("");
    setReading(true);
    editor.reset();
    try {
      const [content, absolute] = await Promise.all([
        invoke("read_editor_home_file", { root: from, rel }),
        invoke("resolve_editor_file_abs", { root: from, rel }),
      ]);
      if (mine !== openNumber.current) return;
      setText(content);
      editor.reset(content);
      setAbsolutePath(absolute);
    } catch (error) {
      if (mine !== openNumber.current) return;
      setReadError(String(error));
    } finally {
      if (mine === openNumber.current) setReading(false);
    }
  }, [editor.reset]);

  // The roots once at mount; the listing whenever the root or the folder changes (after the roots answered).
  useEffect(() => {
    void loadRoots();
  }, [loadRoots]);
  useEffect(() => {
    if (roots !== undefined) void listFolder(root, folder, true);
  }, [roots !== undefined, root, folder, listFolder]);

  // An unsaved edit is dropped only when the user agrees.
  const leaveEdit = () => editor.confirmDiscard();

  const switchRoot = async (next: EditorRoot) => {
    if (next === root || !(await leaveEdit())) return;
    clearSelection();
    setFolder("");
    setRoot(next);
  };

  const enterFolder = async (rel: string) => {
    if (!(await leaveEdit())) return;
    clearSelection();
    setFolder(rel);
  };

  const activate = async (entry: { rel: string; isDir: boolean }) => {
    if (entry.isDir) return enterFolder(entry.rel);
    if (await leaveEdit()) void openFile(entry.rel);
  };

  // The open target: one step per change, until the file is open.
  const consumed = useRef(onOpenTargetConsumed);
  consumed.current = onOpenTargetConsumed;
  useEffect(() => {
    const step = openTargetStep(openTarget, { root, folder, openRel, reading });
    switch (step.kind) {
      case "switch-root":
        clearSelection();
        setRoot(step.root);
        setFolder(step.folder);
        break;
      case "enter-folder":
        clearSelection();
        setFolder(step.folder);
        break;
      case "open":
        void openFile(step.rel).finally(() => consumed.current?.());
        break;
      case "consumed":
        consumed.current?.();
        break;
    }
  }, [openTarget, root, folder, openRel, reading]);

  const nav = useListNavigation<EditorDirEntry>({
    items: entries,
    selectedKey: highlighted,
    keyOf: (entry) => entry.rel_path,
    open: (entry) => {
      if (entry.is_dir) setHighlighted(entry.rel_path);
      else void activate({ rel: entry.rel_path, isDir: false });
    },
    selectFromEmpty: true,
  });
  useListKeyboardNavigation({
    active,
    previous: nav.previous,
    next: nav.next,
    onEnter: () => {
      const target = enterTarget(entries, highlighted, openRel);
      if (target) void activate(target);
    },
  });

  const refresh = async () => {
    await loadRoots();
    void relist();
    if (where.current.openRel !== null && !editor.editing) void openFile(where.current.openRel);
  };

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
      errorToast(error);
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
      errorToast(error);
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
      errorToast(error);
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
        errorToast(error);
      }
    } finally {
      setCreatingFolder(false);
    }
  };

  const exists = rootExists(roots ?? null, root);
  const rootAbsolute = rootPath(roots ?? null, root);
  const anonymous = root === "anonymous";

  const listState = !exists && roots !== undefined ? (
    <EmptyState compact icon={FolderOpen} title={rootAbsolute} description={t("editorHome.missingDir")} />
  ) : listing && entries.length === 0 ? (
    <LoadingState compact text={t("dashboard.loading")} />
  ) : listError ? (
    <div className="plx-editor-home-error">{listError}</div>
  ) : entries.length === 0 ? (
    <EmptyState compact icon={FolderOpen} title={t(anonymous ? "editorHome.emptyAnonymous" : "editorHome.emptyDir")} />
  ) : null;
  const marked = highlighted ?? openRel;
  const listBody = listState ? (
    <ListPaneBody>{listState}</ListPaneBody>
  ) : (
    <WindowedRows
      items={entries}
      keyOf={(entry) => entry.rel_path}
      kindOf={(entry) => (entry.is_dir ? "folder" : "file")}
      estimatedHeight={48}
      focusKey={highlighted}
      resetKey={`${root}:${folder}`}
      renderRow={(entry) => (
        <FileListItem
          icon={entry.is_dir ? Folder : File}
          title={entry.name}
          subtitle={entry.is_dir ? t("editorHome.folder") : undefined}
          active={entry.rel_path === marked}
          onClick={() => {
            setHighlighted(entry.rel_path);
            void activate({ rel: entry.rel_path, isDir: entry.is_dir });
          }}
        />
      )}
    />
  );

  const left = (
    <ListPaneSurface>
      <PaneHeader
        icon={FolderOpen}
        title={t("editorHome.title")}
        actions={
          <RefreshButton onClick={() => void refresh()} />
        }
      />
      <div className="plx-editor-home-controls">
        <SegmentedChoice
          className="plx-editor-home-roots"
          options={EDITOR_ROOTS.map((info) => ({ id: info.id, label: t(info.label) }))}
          active={root}
          onChoose={(id) => void switchRoot(id)}
          isDisabled={(id) => !rootExists(roots ?? null, id)}
        />
        <div className="plx-editor-home-path">
          {folder !== "" ? (
            <ActionButton variant="ghost" icon={ArrowUp} onClick={() => void enterFolder(parentFolder(folder))}>
              {t("editorHome.up")}
            </ActionButton>
          ) : null}
          <span className="plx-editor-home-location plx-mono-text" title={locationTooltip(folder, rootAbsolute)}>
            {locationText(folder, rootAbsolute)}
          </span>
        </div>
        <div className="plx-editor-home-actions">
          <ActionButton icon={FilePlus} disabled={!exists || creatingFile} onClick={() => void newFile()}>
            {t("editorHome.newFile")}
          </ActionButton>
          <ActionButton icon={FolderPlus} disabled={!exists || creatingFolder} onClick={() => void newFolder()}>
            {t("editorHome.newFolder")}
          </ActionButton>
        </div>
      </div>
      {listBody}
    </ListPaneSurface>
  );

  const markdown = openRel !== null && isMarkdownName(openRel);
  const right = (
    <DetailPane>
      {openRel !== null ? (
        <OutsideFileView
          active={active}
          density="compact"
          name={fileNameOf(openRel)}
          title={openRel}
          titleText={absolutePath || openRel}
          absolutePath={absolutePath}
          markdown={markdown}
          text={text}
          reading={reading}
          error={readError}
          editor={editor}
          onBack={() => void leaveEdit().then((drop) => {
            if (drop) clearSelection();
          })}
          onRefresh={() => void refresh()}
          onSave={() => void save()}
          saving={saving}
          editTitle={t("editorHome.edit")}
          saveTitle={t("editorHome.save")}
          onLeaveEdit={() => void editor.cancel(text)}
          leaveTitle={t("editorHome.cancel")}
          actionsAfterEdit={[
            { key: "delete", title: t("common.delete"), icon: Trash2, tone: "danger", hidden: editor.editing, onClick: () => void remove() },
          ]}
          textareaRef={editorRef}
        />
      ) : (
        <EmptyState
          full
          icon={anonymous ? Plus : File}
          title={t(anonymous ? "editorHome.selectOrCreate" : "editorHome.selectFile")}
          description={t("editorHome.editableWarning")}
        />
      )}
    </DetailPane>
  );

  return <ListDetailPage panelKey="editor-home" left={left} right={right} />;
}
