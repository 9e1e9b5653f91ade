import { FileText, Lightbulb, MessageSquare, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke, type AiRecordsTab, type NoteEntry } from "../../bridge";
import {
  askConfirm,
  Badge,
  DetailPane,
  DetailScroll,
  type DocumentDetail,
  EditableDocument,
  EmptyState,
  FavoriteToggle,
  FileDetailToolbar,
  fileNameOf,
  FileMoreMenu,
  ListDetailPage,
  ListPaneSurface,
  MarkdownView,
  PagedFileRow,
  PagedListBody,
  type PagedFileList,
  PaneTabHeader,
  RefreshButton,
  saveRepositoryEdit,
  useDocumentDetailState,
  useDocumentEditor,
  useFileListReader,
  usePagedFileList,
  usePendingOpenPath,
} from "../../components";
import { showToast } from "../../components/toast";
import { useI18n, useRerenderEvery } from "../../i18n";
import { isEditableTarget } from "../../shortcuts";
import { useAppStore } from "../../stores";
import { ConversationReader } from "./ConversationReader";
import {
  conversationTitle,
  EMPTY_META,
  neighbourAfterDelete,
  parseConversationMeta,
  positionBadge,
  splitConversationMessages,
  type ConversationMeta,
} from "./conversation-rules";

export interface AiRecordsPageProps {
  active: boolean;
  onFocusSidebar?: () => void;
  enterTrigger?: number;
}

const loadConversations = (offset: number, limit: number) => invoke("list_files_page", { folder: "conversations", offset, limit });
const loadPlans = (offset: number, limit: number) => invoke("list_files_page", { folder: "plans", offset, limit });

function errorText(error: unknown): string {
  return typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
}

/** The captured conversations and the assistants' plans, each a list beside a reader. */
export function AiRecordsPage({ active, onFocusSidebar }: AiRecordsPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const tab = useAppStore((s) => s.aiRecordsTab);
  const setTab = useAppStore((s) => s.setAiRecordsTab);

  // A path asked for from elsewhere selects its tab; the view then opens it.
  const pending = useAppStore((s) => s.pendingOpenPath);
  useEffect(() => {
    if (pending?.startsWith("conversations/")) setTab("conversations");
    else if (pending?.startsWith("plans/")) setTab("plans");
  }, [pending]);

  const tabs = (actions: ReactNode) => (
    <PaneTabHeader<AiRecordsTab>
      tabs={[
        { id: "conversations", label: t("nav.conversations"), icon: MessageSquare },
        { id: "plans", label: t("nav.plans"), icon: Lightbulb },
      ]}
      active={tab}
      onChange={setTab}
      actions={actions}
    />
  );

  return (
    <div className="plx-ai-records">
      <div className="plx-ai-records-view" hidden={tab !== "conversations"}>
        <ConversationsView active={active && tab === "conversations"} header={tabs} onFocusSidebar={onFocusSidebar} />
      </div>
      <div className="plx-ai-records-view" hidden={tab !== "plans"}>
        <PlansView active={active && tab === "plans"} header={tabs} />
      </div>
    </div>
  );
}

interface ViewProps {
  active: boolean;
  header: (actions: ReactNode) => ReactNode;
}

/**
 * What both views do with their list: reload on the folder's changes, open a
 * path asked for from elsewhere, and step through the rows with the arrow keys.
 */
function useRecordsList(folder: "conversations" | "plans", active: boolean, list: PagedFileList<NoteEntry>, detail: DocumentDetail) {
  useFileListReader({ active, folder, list, detail });
  usePendingOpenPath(folder, (pending) => void detail.openFile(pending, true));
}

interface ParsedConversation {
  meta: ConversationMeta;
  intro: string;
  messages: ReturnType<typeof splitConversationMessages>["messages"];
}

function parseConversation(raw: string): ParsedConversation {
  const { meta, body } = parseConversationMeta(raw);
  return { meta, ...splitConversationMessages(body) };
}

function ConversationsView({ active, header, onFocusSidebar }: ViewProps & { onFocusSidebar?: () => void }) {
  const t = useI18n((s) => s.t);
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const list = usePagedFileList<NoteEntry>({ loadPage: loadConversations });
  // Titles saved here win over the list's until it is read again.
  const [savedMeta, setSavedMeta] = useState<Record<string, ConversationMeta>>({});
  const { detail, editor } = useDocumentEditor({
    detail: { onOpened: (path) => list.scrollRowIntoView(path) },
    editor: { inputRef: editorRef, clearContentOnCancel: true, clearContentOnComplete: true },
  });
  const path = detail.selectedFile;
  const parsed = useMemo(() => parseConversation(detail.rawFileContent), [detail.rawFileContent]);
  const saving = useRef(false);

  useEffect(() => {
    if (active) void list.loadFiles();
  }, [active]);
  useRecordsList("conversations", active, list, detail);

  // Left closes the open conversation (or goes to the sidebar); Right opens the first one.
  const sideKeys = useRef({ path, first: list.files[0]?.path, onFocusSidebar });
  sideKeys.current = { path, first: list.files[0]?.path, onFocusSidebar };
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isEditableTarget(event.target)) return;
      const now = sideKeys.current;
      if (event.key === "ArrowLeft") {
        event.preventDefault();
        if (now.path) void detail.clearDetail();
        else now.onFocusSidebar?.();
      } else if (event.key === "ArrowRight" && !now.path && now.first) {
        event.preventDefault();
        void detail.openFile(now.first);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);

  const refresh = () => {
    void list.loadFiles();
    if (path && !editor.editing) void detail.openFile(path);
  };

  const save = async () => {
    if (!path || saving.current) return;
    saving.current = true;
    const content = editor.editContent;
    try {
      const result = await saveRepositoryEdit(editor, path, content);
      if (!result) return;
      detail.setContent(content);
      setSavedMeta((m) => ({ ...m, [path]: parseConversationMeta(content).meta }));
      editor.complete();
      showToast(t("conversations.saved"));
      void list.loadFiles();
    } finally {
      saving.current = false;
    }
  };

  const remove = async () => {
    if (!path || !(await askConfirm(t("conversations.deleteConfirm")))) return;
    const index = list.files.findIndex((e) => e.path === path);
    try {
      await invoke("delete_note", { filePath: path });
    } catch (error) {
      showToast(`Error: ${errorText(error)}`, true);
      return;
    }
    const remaining = list.files.filter((e) => e.path !== path);
    const next = neighbourAfterDelete(index, list.files.length);
    editor.reset();
    if (next !== null) void detail.openFile(remaining[next].path, false, true);
    else await detail.clearDetail();
    showToast(t("conversations.deleted"));
    void list.loadFiles();
  };

  const metaOf = (entry: NoteEntry): ConversationMeta =>
    savedMeta[entry.path] ?? { ...EMPTY_META, title: entry.title ?? "", model: entry.model ?? "", messages: entry.messages ?? "" };
  const selectedIndex = path ? list.files.findIndex((e) => e.path === path) : -1;

  const left = (
    <ListPaneSurface>
      {header(
        <>
          <RefreshButton onClick={refresh} />
          <Badge>{positionBadge(selectedIndex, list.files.length, list.totalFiles, list.hasMore)}</Badge>
        </>,
      )}
      <PagedListBody list={list} loadingText={t("conversations.loading")} empty={<EmptyState compact icon={MessageSquare} title={t("conversations.empty")} />}>
        {list.files.map((entry) => {
          const meta = metaOf(entry);
          return (
            <PagedFileRow
              key={entry.path}
              entry={entry}
              list={list}
              detail={detail}
              title={conversationTitle(meta, entry.name)}
              meta={
                meta.model || meta.messages ? (
                  <>
                    {meta.model ? <Badge tone="accent">{meta.model}</Badge> : null}
                    {meta.messages ? <Badge>{`${meta.messages} ${t("conversations.msgs")}`}</Badge> : null}
                  </>
                ) : undefined
              }
            />
          );
        })}
      </PagedListBody>
    </ListPaneSurface>
  );

  const title = parsed.meta.title || path || "";
  const messageCount = `${parsed.meta.messages} ${t("conversations.msgs")}`;
  const copyTitle = () => {
    void navigator.clipboard
      .writeText(title)
      .then(() => showToast(t("conversations.copied")))
      .catch((error) => showToast(`Error: ${errorText(error)}`, true));
  };
  const cancel = () => void editor.cancel();

  const right = (
    <DetailPane>
      {path ? (
        <>
          <EditableDocument
            editor={editor}
            toolbar={{
              active,
              title,
              titleText: title === path ? path : `${title}\n${path}`,
              titleEmphasis: true,
              onTitleClick: copyTitle,
              titleClickLabel: t("conversations.clickToCopy"),
              onBack: () => void detail.clearDetail(),
              onRefresh: refresh,
              titleBadges:
                parsed.meta.model || parsed.meta.messages ? (
                  <>
                    {parsed.meta.model ? (
                      <Badge tone="accent" title={parsed.meta.model}>
                        {parsed.meta.model}
                      </Badge>
                    ) : null}
                    {parsed.meta.messages ? <Badge title={messageCount}>{messageCount}</Badge> : null}
                  </>
                ) : undefined,
              metadata: <FavoriteToggle active={active} relPath={path} title={title} sourceType="conversation" />,
              editTitle: t("conversations.edit"),
              saveTitle: t("conversations.save"),
              saveTone: "accent",
              actionsAfterEdit: [
                { key: "delete", title: t("conversations.deleteConversation"), icon: Trash2, tone: "danger", hidden: editor.editing, onClick: () => void remove() },
              ],
            }}
            canSplit
            onSave={() => void save()}
            onCancel={cancel}
            more={<FileMoreMenu active={active} relPath={path} canExportPdf={false} />}
            reader={
              parsed.messages.length > 0 ? (
                <ConversationReader path={path} intro={parsed.intro} date={parsed.meta.date} messages={parsed.messages} />
              ) : (
                <MarkdownView content={parsed.intro} filePath={path} />
              )
            }
            filePath={path}
            textareaRef={editorRef}
          />
        </>
      ) : (
        <EmptyState full icon={MessageSquare} title={t("conversations.selectToView")} />
      )}
    </DetailPane>
  );

  return <ListDetailPage panelKey="conversations" left={left} right={right} />;
}

function PlansView({ active, header }: ViewProps) {
  const t = useI18n((s) => s.t);
  const list = usePagedFileList<NoteEntry>({ loadPage: loadPlans });
  const detail = useDocumentDetailState({ onOpened: (path) => list.scrollRowIntoView(path) });
  const path = detail.selectedFile;
  const imported = useRef(false);
  const [importing, setImporting] = useState(false);

  const activate = useCallback(async () => {
    if (!imported.current) {
      imported.current = true;
      setImporting(true);
      try {
        await invoke("sync_external_plans");
      } catch (error) {
        showToast(`Error: ${errorText(error)}`, true);
      } finally {
        setImporting(false);
      }
    }
    await list.loadFiles();
  }, [list.loadFiles]);

  useEffect(() => {
    if (active) void activate();
  }, [active]);
  useRecordsList("plans", active, list, detail);

  const refresh = () => {
    void list.loadFiles();
    if (path) void detail.openFile(path);
  };

  const remove = async () => {
    if (!path || !(await askConfirm(t("plans.deleteConfirm")))) return;
    const deleteSource = await askConfirm(t("plans.deleteSourceConfirm"), t("plans.deleteSource"));
    try {
      await invoke("delete_plan", { filePath: path, deleteSource });
    } catch (error) {
      showToast(`Error: ${errorText(error)}`, true);
      return;
    }
    const remaining = list.files.filter((e) => e.path !== path);
    await detail.clearDetail();
    showToast(t("plans.deleted"));
    if (remaining.length > 0) void detail.openFile(remaining[0].path);
    void list.loadFiles();
  };

  const name = path ? fileNameOf(path).replace(/\.md$/, "") : "";
  const count = list.hasMore ? `${list.files.length} / ${list.totalFiles}` : String(list.files.length);

  const left = (
    <ListPaneSurface>
      {header(
        <>
          <RefreshButton onClick={refresh} />
          <Badge>{count}</Badge>
        </>,
      )}
      <PagedListBody
        list={{ ...list, loading: list.loading || importing }}
        loadingText={t("common.loading")}
        empty={<EmptyState compact icon={Lightbulb} title={t("plans.empty")} description={t("plans.emptyDesc")} />}
      >
        {list.files.map((entry) => (
          <PagedFileRow key={entry.path} entry={entry} list={list} detail={detail} title={entry.name.replace(/\.md$/, "")} />
        ))}
      </PagedListBody>
    </ListPaneSurface>
  );

  const right = (
    <DetailPane>
      {path ? (
        <>
          <FileDetailToolbar
            active={active}
            title={path}
            titleText={path}
            onBack={() => void detail.clearDetail()}
            onRefresh={refresh}
            metadata={<FavoriteToggle active={active} relPath={path} title={name} sourceType="plan" />}
            actionsAfterEdit={[{ key: "delete", title: t("plans.delete"), icon: Trash2, tone: "danger", onClick: () => void remove() }]}
            more={<FileMoreMenu active={active} relPath={path} exportContent={detail.rawFileContent} exportTitle={fileNameOf(path)} />}
          />
          <DetailScroll selectable>
            <MarkdownView content={detail.rawFileContent} filePath={path} />
          </DetailScroll>
        </>
      ) : (
        <EmptyState full icon={FileText} title={t("plans.selectToView")} />
      )}
    </DetailPane>
  );

  return <ListDetailPage panelKey="plans" left={left} right={right} />;
}
