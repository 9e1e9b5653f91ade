import { Brain } from "lucide-react";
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
  PathTitle,
  RefreshButton,
} from "../../components";
import { formatRelativeTime, useI18n, useRerenderEvery } from "../../i18n";
import { AI_CONFIG_TABS, type AiConfigSource } from "./ai-config-rules";
import { useAiConfigPage } from "./useAiConfigPage";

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
  useRerenderEvery(active);
  const page = useAiConfigPage(active);
  const { source, tab, files, loading, selected, content, select, clear, refresh } = page;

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
          <button key={s.id} type="button" className="plx-segment-button" data-active={s.id === source ? "true" : undefined} aria-pressed={s.id === source} onClick={() => page.choose({ source: s.id })}>
            {s.label}
          </button>
        ))}
      </div>
      <div className="plx-compact-tab-row plx-ai-config-tabs">
        {tabs.map((x) => (
          <button key={x.id} type="button" className="plx-compact-tab-button" data-active={x.id === tab ? "true" : undefined} aria-pressed={x.id === tab} onClick={() => page.choose({ tab: x.id })}>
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
            rowRef={(el) => page.registerRow(entry.path, el)}
          />
        ))
      )}
    </ListPaneBody>
  );

  const opened = selected ? (
    <>
      <FileDetailToolbar
        active={active}
        title={<PathTitle path={selected} />}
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
