import { Check, Copy, Search } from "lucide-react";
import { useEffect, useRef } from "react";
import { DocumentListPage, EmptyState, Icon, OpenDocumentView } from "../../components";
import { countKey, useI18n, useRerenderEvery } from "../../i18n";
import { displayAccelerator, useShortcuts } from "../../shortcuts";
import { SearchResultCard } from "./SearchResultCard";
import { useSearchPage, type SearchPageInputs } from "./useSearchPage";

export type SearchPageProps = SearchPageInputs;

/** Full-text search over the whole data directory, and the document view of one hit in its place. */
export function SearchPage(props: SearchPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(props.active);
  const shortcuts = useShortcuts();
  const page = useSearchPage(props);
  const { path, rules, editor } = page;
  const hitsRef = useRef<HTMLDivElement>(null);

  // Back from a hit by key: its card has the focus again, for Enter or the next Tab.
  useEffect(() => {
    if (page.backFrom === null || path) return;
    const cards = hitsRef.current?.querySelectorAll<HTMLElement>(".plx-search-card") ?? [];
    [...cards].find((card) => card.dataset.path === page.backFrom)?.focus();
    page.backFocused();
  }, [page.backFrom, path]);

  const bar = (
    <div className="plx-search-bar">
      <Icon icon={Search} size="sm" tone="muted" />
      <input
        ref={page.inputRef}
        className="plx-search-input"
        value={page.query}
        placeholder={t("search.placeholder", displayAccelerator(shortcuts.app_search))}
        onChange={(e) => page.setQuery(e.target.value)}
        onKeyDown={page.onQueryKey}
        {...page.composition}
      />
    </div>
  );

  const hits = (
    <div ref={hitsRef} className="plx-search-results">
      {page.view === "searching" ? (
        <div className="plx-search-status">{t("search.searching")}</div>
      ) : page.view === "noResults" ? (
        <div className="plx-search-status">{t("search.noResults", page.query)}</div>
      ) : page.view === "results" ? (
        <>
          <div className="plx-search-count">
            {page.more ? t("search.resultsMore", page.results.length) : t(countKey("search.results", page.results.length), page.results.length)}
          </div>
          {page.results.map((hit, i) => (
            <SearchResultCard key={`${hit.file_path}#${i}`} hit={hit} query={page.hitsQuery} onOpen={page.openHit} />
          ))}
        </>
      ) : (
        <EmptyState
          icon={Search}
          title={t("search.emptyTitle")}
          description={t("search.emptyHint", displayAccelerator(shortcuts.global_search))}
        />
      )}
    </div>
  );

  const opened = path ? (
    <OpenDocumentView
      active={props.active}
      path={path}
      detail={page.detail}
      editor={editor}
      content={page.detail.fileContent}
      sourceType={page.type}
      editable={rules.editable}
      onSave={page.save}
      onRefresh={() => void page.detail.openFile(path)}
      onDelete={rules.delete ? () => void page.remove() : undefined}
      actions={[
        {
          key: "copy",
          title: t("clipboard.copy"),
          icon: page.copied ? Check : Copy,
          tone: page.copied ? "success" : undefined,
          hidden: editor.editing || !rules.copy,
          onClick: () => void page.copyClip(),
        },
      ]}
      editTitle={t("notes.edit")}
      saveTitle={t("notes.save")}
      textareaRef={page.editorRef}
    />
  ) : null;

  return <DocumentListPage layout="stacked" header={bar} list={hits} detail={opened} />;
}
