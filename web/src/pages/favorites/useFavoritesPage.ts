import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, type FavoriteContent, type FavoriteItem } from "../../bridge";
import { useFavoritesChangedRefresh, useListKeyboardNavigation, useListNavigation } from "../../components";
import { toastError } from "../../components/toast";
import { contentForOpen, sameFavoriteList } from "./favorite-rules";

/**
 * The favorites page's model: the starred items (read again on every change
 * of the favorites while shown), the open one's content, and the arrow keys.
 * An answer for a favorite that is no longer the open one is dropped.
 */
export function useFavoritesPage(active: boolean) {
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
      toastError(error);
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
      toastError(error);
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

  return { items, listLoading, openId, content, contentLoading, openFavorite, refresh };
}
