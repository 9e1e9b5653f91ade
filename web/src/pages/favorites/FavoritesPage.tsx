import { Star } from "lucide-react";
import {
  Badge,
  DocumentListPage,
  DetailScroll,
  EmptyState,
  FavoriteToggle,
  FileDetailToolbar,
  FileListItem,
  FileMoreMenu,
  ListPaneBody,
  LoadingState,
  MarkdownView,
  PaneHeader,
  PathTitle,
  snippetText,
} from "../../components";
import { formatRelativeTime, useI18n, useRerenderEvery } from "../../i18n";
import { favoriteDisplayTitle, favoritePathTitle, favoriteSource } from "./favorite-rules";
import { useFavoritesPage } from "./useFavoritesPage";

export interface FavoritesPageProps {
  /** The page is the one shown. */
  active: boolean;
}

/** Everything the user starred, beside a read-only reader of the open one. */
export function FavoritesPage({ active }: FavoritesPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery(active);
  const { items, listLoading, openId, content, contentLoading, openFavorite, refresh } = useFavoritesPage(active);

  const header = (
    <PaneHeader
      icon={Star}
      iconFilled
      title={t("favorites.title")}
      extra={<Badge>{t("favorites.count", items.length)}</Badge>}
    />
  );
  const listBody = (
    <ListPaneBody>
      {listLoading ? (
        <LoadingState compact text={t("common.loading")} />
      ) : items.length === 0 ? (
        <EmptyState compact icon={Star} title={t("favorites.empty")} />
      ) : (
        items.map((item) => {
          const source = favoriteSource(item.source_type);
          return (
            <FileListItem
              key={item.target_id}
              icon={source.icon}
              title={item.title}
              subtitle={t(source.label)}
              meta={
                <>
                  <span>{formatRelativeTime(item.favorited_at)}</span>
                  {item.exists ? null : <Badge tone="danger">{t("favorites.missing")}</Badge>}
                </>
              }
              preview={snippetText(item.preview)}
              active={item.target_id === openId}
              onClick={() => void openFavorite(item.target_id)}
            />
          );
        })
      )}
    </ListPaneBody>
  );

  const item = items.find((entry) => entry.target_id === openId);
  const displayTitle = favoriteDisplayTitle(content, item) || t("favorites.title");
  const pathTitle = favoritePathTitle(content, item) || displayTitle;

  const body = contentLoading ? (
    <LoadingState compact text={t("common.loading")} />
  ) : item && !item.exists ? (
    <div className="plx-muted-text">{t("favorites.missingHint")}</div>
  ) : content ? (
    <MarkdownView content={content.content} filePath={content.rel_path ?? undefined} />
  ) : null;

  const opened = openId === null ? null : (
    <>
      <FileDetailToolbar
        active={active}
        title={<PathTitle path={pathTitle} />}
        titleText={pathTitle}
        onRefresh={refresh}
        refreshDisabled={contentLoading}
        metadata={
          item ? (
            <FavoriteToggle
              active={active}
              relPath={item.rel_path}
              absolutePath={item.absolute_path}
              title={item.title}
              sourceType={item.source_type}
            />
          ) : null
        }
        more={
          item && content ? (
            <FileMoreMenu
              active={active}
              relPath={content.rel_path}
              absolutePath={content.absolute_path}
              exportContent={content.content}
              exportTitle={displayTitle}
            />
          ) : null
        }
      />
      <DetailScroll selectable>{body}</DetailScroll>
    </>
  );

  return (
    <DocumentListPage
      panelKey="favorites"
      header={header}
      list={listBody}
      detail={opened}
      emptyDetail={<EmptyState full icon={Star} title={t("favorites.selectToView")} />}
    />
  );
}
