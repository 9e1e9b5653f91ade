import { Brain } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type NoteEntry } from "../../bridge";
import {
  Badge,
  DetailScroll,
  DocumentListPage,
  EmptyState,
  FavoriteToggle,
  FileDetailToolbar,
  FileListItem,
  fileNameOf,
  FileMoreMenu,
  ListPaneBody,
  MarkdownView,
  PaneHeader,
  RefreshButton,
  useListKeyboardNavigation,
  useListNavigation,
} from "../../components";
import { formatRelativeTime, useI18n, useRerenderEvery } from "../../i18n";
import { AI_CONFIG_TABS, FIRST_TAB, tabListing, type AiConfigSource } from "./ai-config-rules";

export interface AiConfigPageProps {
  active: boolean;
}

const SOURCES: { id: AiConfigSource; label: string }[] = [
  { id: "claude", label: "Claude" },
  { id: "cursor", label: "Cursor" },
];

/** The repository's copies of the assistants' instruction files, by assistant and group, read-only. */
export function AiConfigPage({ active }: AiConfigPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const [source, setSource] = useState<AiConfigSource>("claude");
  const [tab, setTab] = useState("memory");
  const [files, setFiles] = useState<NoteEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [selected, setSelected] = useState<string | null>(null);
  const [content, setContent] = useState("");
  const rows = useRef(new Map<string, HTMLButtonElement>());
  // Only the newest load applies.
  const loadNumber = useRef(0);

  const load = useCallback(async (from: AiConfigSource, tabId: string) => {
    const listing = tabListing(from, tabId);
    if (!listing) return;
    const number = ++loadNumber.current;
    setLoading(true);
    try {
      const listings = await Promise.all(listing.folders.map((folder) => invoke("list_files", { folder })));
      if (number === loadNumber.current) setFiles(listing.combine(listings));
    } catch (error) {
      console.error("Listing the AI config files failed:", error);
    } finally {
      if (number === loadNumber.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load("claude", "memory");
  }, [load]);

  const select = useCallback(async (path: string) => {
    try {
      const text = await invoke("read_file", { filePath: path });
      setSelected(path);
      setContent(text);
      setTimeout(() => rows.current.get(path)?.scrollIntoView({ behavior: "smooth", block: "nearest" }), 50);
    } catch (error) {
      console.error("Reading the file failed:", error);
    }
  }, []);

  const clear = () => {
    setSelected(null);
    setContent("");
  };

  const changeTab = (id: string) => {
    setTab(id);
    clear();
    void load(source, id);
  };

  const changeSource = (next: AiConfigSource) => {
    const first = FIRST_TAB[next];
    setSource(next);
    setTab(first);
    clear();
    void load(next, first);
  };

  const refresh = () => {
    void load(source, tab);
    if (selected) void select(selected);
  };

  const nav = useListNavigation({
    items: files,
    selectedKey: selected,
    keyOf: (entry) => entry.path,
    open: (entry) => void select(entry.path),
    selectFromEmpty: false,
  });
  useListKeyboardNavigation({ active, previous: nav.previous, next: nav.next });

  const tabs = AI_CONFIG_TABS[source];
  const current = tabs.find((x) => x.id === tab) ?? tabs[0];

  const header = (
    <PaneHeader
      icon={Brain}
      title={t("nav.claudeConfig")}
      actions={
        <>
          <RefreshButton onClick={refresh} />
          <Badge>{files.length}</Badge>
        </>
      }
    />
  );
  const choices = (
    <>
      <div className="plx-segment-row plx-ai-config-sources">
        {SOURCES.map((s) => (
          <button key={s.id} type="button" className="plx-segment-button" data-active={s.id === source ? "true" : undefined} aria-pressed={s.id === source} onClick={() => changeSource(s.id)}>
            {s.label}
          </button>
        ))}
      </div>
      <div className="plx-compact-tab-row plx-ai-config-tabs">
        {tabs.map((x) => (
          <button key={x.id} type="button" className="plx-compact-tab-button" data-active={x.id === tab ? "true" : undefined} aria-pressed={x.id === tab} onClick={() => changeTab(x.id)}>
            <x.icon className="plx-icon plx-icon-size-xs" aria-hidden />
            {t(x.label)}
          </button>
        ))}
      </div>
    </>
  );
  const listBody = (
    <ListPaneBody>
      {loading ? (
        <div className="plx-state-muted-text plx-ai-config-loading">Loading...</div>
      ) : files.length === 0 ? (
        <EmptyState compact icon={current.icon} title={t("claudeConfig.empty")} description={t("claudeConfig.emptyHint")} />
      ) : (
        files.map((entry) => (
          <FileListItem
            key={entry.path}
            title={entry.name}
            subtitle={formatRelativeTime(entry.modified)}
            preview={entry.preview || entry.path}
            active={entry.path === selected}
            onClick={() => void select(entry.path)}
            rowRef={(el) => {
              if (el) rows.current.set(entry.path, el);
              else rows.current.delete(entry.path);
            }}
          />
        ))
      )}
    </ListPaneBody>
  );

  const opened = selected ? (
    <>
      <FileDetailToolbar
        active={active}
        title={selected}
        titleText={selected}
        onBack={clear}
        onRefresh={refresh}
        metadata={<FavoriteToggle active={active} relPath={selected} title={fileNameOf(selected)} sourceType="config" />}
        more={<FileMoreMenu active={active} relPath={selected} exportContent={content} exportTitle={fileNameOf(selected)} />}
      />
      <DetailScroll selectable>
        <MarkdownView content={content} filePath={selected} />
      </DetailScroll>
    </>
  ) : null;

  return (
    <DocumentListPage
      panelKey="claude-config"
      header={header}
      aboveList={choices}
      list={listBody}
      detail={opened}
      emptyDetail={<EmptyState full icon={Brain} title={t("claudeConfig.selectToView")} />}
    />
  );
}
