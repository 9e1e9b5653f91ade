import { FileText, Lightbulb, MessageSquare, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke, type AiRecordsTab, type NoteEntry } from "../../bridge";
import {
  askConfirm,
  Badge,
  DetailScroll,
  DocumentListPage,
  EditableDocument,
  EmptyState,
  FavoriteToggle,
  FileDetailToolbar,
  fileNameOf,
  FileMoreMenu,
  MarkdownView,
  PagedFileRow,
  PagedListBody,
  PaneTabHeader,
  PathTitle,
  RefreshButton,
  useDocumentList,
  usePendingOpenPath,
} from "../../components";
import { showToast, toastError } from "../../components/toast";
import { countKey, useI18n, useRerenderEvery } from "../../i18n";
import { isEditableTarget } from "../../shortcuts";
import { useAppStore } from "../../stores";
import { ConversationReader } from "./ConversationReader";
import {
  conversationTitle,
  EMPTY_META,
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



/** The captured conversations and the assistants' plans, each a list beside a reader. */
export function AiRecordsPage({ active, onFocusSidebar }: AiRecordsPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(active);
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
  // Titles saved here win over the list's until it is read again.
  const [savedMeta, setSavedMeta] = useState<Record<string, ConversationMeta>>({});
  const page = useDocumentList({
    active,
    folder: "conversations",
    reloadWhenShown: true,
    editorRef,
    clearEditorContent: true,
    savedText: () => t("conversations.saved"),
    onSaved: (path, content) => setSavedMeta((m) => ({ ...m, [path]: parseConversationMeta(content).meta })),
    remove: { confirm: t("conversations.deleteConfirm"), deleted: t("conversations.deleted"), then: "neighbour" },
  });
  const { list, detail, editor, path, refresh } = page;
  const parsed = useMemo(() => parseConversation(detail.rawFileContent), [detail.rawFileContent]);
  usePendingOpenPath("conversations", (pending) => void detail.openFile(pending, true));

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

  const metaOf = (entry: NoteEntry): ConversationMeta =>
    savedMeta[entry.path] ?? { ...EMPTY_META, title: entry.title ?? "", model: entry.model ?? "", messages: entry.messages ?? "" };
  const selectedIndex = path ? list.files.findIndex((e) => e.path === path) : -1;

  const listBody = (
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
                  {meta.messages ? <Badge>{`${meta.messages} ${t(countKey("conversations.msgs", Number(meta.messages)))}`}</Badge> : null}
                </>
              ) : undefined
            }
          />
        );
      })}
    </PagedListBody>
  );

  const title = parsed.meta.title || path || "";
  const messageCount = `${parsed.meta.messages} ${t(countKey("conversations.msgs", Number(parsed.meta.messages)))}`;
  const copyTitle = () => {
    void navigator.clipboard
      .writeText(title)
      .then(() => showToast(t("conversations.copied")))
      .catch((error) => toastError(error));
  };
  const cancel = () => void editor.cancel();

  const opened = path ? (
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
          { key: "delete", title: t("conversations.deleteConversation"), icon: Trash2, tone: "danger", hidden: editor.editing, onClick: () => void page.remove() },
        ],
      }}
      canSplit
      onSave={page.save}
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
  ) : null;

  return (
    <DocumentListPage
      panelKey="conversations"
      header={header(
        <>
          <RefreshButton onClick={refresh} />
          <Badge>{positionBadge(selectedIndex, list.files.length, list.totalFiles, list.hasMore)}</Badge>
        </>,
      )}
      list={listBody}
      detail={opened}
      emptyDetail={<EmptyState full icon={MessageSquare} title={t("conversations.selectToView")} />}
    />
  );
}

function PlansView({ active, header }: ViewProps) {
  const t = useI18n((s) => s.t);
  const page = useDocumentList({
    active,
    folder: "plans",
    remove: {
      confirm: t("plans.deleteConfirm"),
      command: async (filePath) => {
        const deleteSource = await askConfirm(t("plans.deleteSourceConfirm"), t("plans.deleteSource"));
        await invoke("delete_plan", { filePath, deleteSource });
      },
      deleted: t("plans.deleted"),
      then: "first",
    },
  });
  const { list, detail, path, refresh } = page;
  const imported = useRef(false);
  const [importing, setImporting] = useState(false);

  const activate = useCallback(async () => {
    if (!imported.current) {
      imported.current = true;
      setImporting(true);
      try {
        await invoke("sync_external_plans");
      } catch (error) {
        toastError(error);
      } finally {
        setImporting(false);
      }
    }
    await list.loadFiles();
  }, [list.loadFiles]);

  useEffect(() => {
    if (active) void activate();
  }, [active]);
  usePendingOpenPath("plans", (pending) => void detail.openFile(pending, true));

  const name = path ? fileNameOf(path).replace(/\.md$/, "") : "";
  const count = list.hasMore ? `${list.files.length} / ${list.totalFiles}` : String(list.files.length);

  const listBody = (
    <PagedListBody
      list={{ ...list, loading: list.loading || importing }}
      loadingText={t("common.loading")}
      empty={<EmptyState compact icon={Lightbulb} title={t("plans.empty")} description={t("plans.emptyDesc")} />}
    >
      {list.files.map((entry) => (
        <PagedFileRow key={entry.path} entry={entry} list={list} detail={detail} title={entry.name.replace(/\.md$/, "")} />
      ))}
    </PagedListBody>
  );

  const opened = path ? (
    <>
      <FileDetailToolbar
        active={active}
        title={<PathTitle path={path} />}
        titleText={path}
        onBack={() => void detail.clearDetail()}
        onRefresh={refresh}
        metadata={<FavoriteToggle active={active} relPath={path} title={name} sourceType="plan" />}
        actionsAfterEdit={[{ key: "delete", title: t("plans.delete"), icon: Trash2, tone: "danger", onClick: () => void page.remove() }]}
        more={<FileMoreMenu active={active} relPath={path} exportContent={detail.rawFileContent} exportTitle={fileNameOf(path)} />}
      />
      <DetailScroll selectable>
        <MarkdownView content={detail.rawFileContent} filePath={path} />
      </DetailScroll>
    </>
  ) : null;

  return (
    <DocumentListPage
      panelKey="plans"
      header={header(
        <>
          <RefreshButton onClick={refresh} />
          <Badge>{count}</Badge>
        </>,
      )}
      list={listBody}
      detail={opened}
      emptyDetail={<EmptyState full icon={FileText} title={t("plans.selectToView")} />}
    />
  );
}
