import { Star } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type FavoriteContent, type FavoriteItem } from "../../bridge";
import {
  Badge,
  DetailPane,
  DetailScroll,
  EmptyState,
  FavoriteToggle,
  FileDetailToolbar,
  FileListItem,
  FileMoreMenu,
  ListDetailPage,
  ListPaneBody,
  ListPaneSurface,
  LoadingState,
  MarkdownView,
  PaneHeader,
  useFavoritesChangedRefresh,
  useListKeyboardNavigation,
  useListNavigation,
} from "../../components";
import { showToast } from "../../components/toast";
import { formatRelativeTime, useI18n, useRerenderEvery } from "../../i18n";
import { contentForOpen, favoriteDisplayTitle, favoritePathTitle, favoriteSource, sameFavoriteList } from "./favorite-rules";

export interface FavoritesPageProps {
  /** The page is the one shown. */
  active: boolean;
}

/** Everything the user starred, beside a read-only reader of the open one. */
export function FavoritesPage({ active }: FavoritesPageProps) {
  const t = useI18n((s) => s.t);
  useRerenderEvery();
  const [items, setItems] = useState<FavoriteItem[]>([]);
  const [listLoading, setListLoading] = useState(true);
  const [openId, setOpenId] = useState<string | null>(null);
  const [content, setContent] = useState<FavoriteContent | null>(null);
  const [contentLoading, setContentLoading] = useState(false);
  // The open favorite as the answers see it when they arrive.
  const openRef = useRef<string | null>(null);

  const setOpen = (id: string | null) => {
    openRef.current = id;
    setOpenId(id);
  };

  const openFavorite = useCallback(async (targetId: string) => {
    setOpen(targetId);
    setContentLoading(true);
    try {
      const answer = await invoke("read_favorite_content", { targetId });
      const shown = contentForOpen(openRef.current, answer);
      if (!shown) return;
      setContent(shown);
      setContentLoading(false);
    } catch (error) {
      if (openRef.current !== targetId) return;
      setContent(null);
      setContentLoading(false);
      showToast(`Error: ${String(error)}`, true);
    }
  }, []);

  const loadList = useCallback(async () => {
    setListLoading(true);
    try {
      const answer = await invoke("list_favorites", {});
      setItems((shown) => (sameFavoriteList(shown, answer) ? shown : answer));
      if (openRef.current !== null && !answer.some((item) => item.target_id === openRef.current)) {
        setOpen(null);
        setContent(null);
        setContentLoading(false);
      }
    } catch (error) {
      showToast(`Error: ${String(error)}`, true);
    } finally {
      setListLoading(false);
    }
  }, []);

  useEffect(() => {
    if (active) void loadList();
  }, [active, loadList]);
  useFavoritesChangedRefresh(() => void loadList(), active);

  const nav = useListNavigation<FavoriteItem>({
    items,
    selectedKey: openId,
    keyOf: (item) => item.target_id,
    open: (item) => void openFavorite(item.target_id),
    selectFromEmpty: true,
  });
  useListKeyboardNavigation({ active, previous: nav.previous, next: nav.next });

  const refresh = () => {
    void loadList();
    if (openRef.current !== null) void openFavorite(openRef.current);
  };

  const left = (
    <ListPaneSurface>
      <PaneHeader
        icon={Star}
        iconFilled
        title={t("favorites.title")}
        extra={<Badge>{t("favorites.count", items.length)}</Badge>}
      />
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
                preview={item.preview}
                active={item.target_id === openId}
                onClick={() => void openFavorite(item.target_id)}
              />
            );
          })
        )}
      </ListPaneBody>
    </ListPaneSurface>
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

  const right = (
    <DetailPane>
      {openId === null ? (
        <EmptyState full icon={Star} title={t("favorites.selectToView")} />
      ) : (
        <>
          <FileDetailToolbar
            active={active}
            title={pathTitle}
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
      )}
    </DetailPane>
  );

  return <ListDetailPage panelKey="favorites" left={left} right={right} />;
}
