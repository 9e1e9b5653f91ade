import { useEffect, useRef, useState } from "react";
import { useI18n } from "../../i18n";
import { LoadMoreRow } from "../controls/FileListItem";

/** How far beyond the window's edges the last row counts as in view. */
export const LOAD_MORE_MARGIN_PX = 160;

export interface LoadMoreSentinelProps {
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  onLoadMore: () => unknown;
}

/**
 * The "Load more" row at the end of a list. It loads the next page when
 * clicked and when it comes within 160 px of the window; never twice at once.
 * Renders nothing while no more rows exist.
 *
 * The window reports the row only when it comes into view, not while it
 * stays there; so a load wanted while another one ran (the row scrolled into
 * view meanwhile), and a load of its own whose rows another load dropped,
 * would leave a list scrolled to its end without its next page. After such a
 * load, once nothing loads any more, the row looks again and loads when it is
 * still in view. The load that look starts is not looked after in turn, so a
 * load that keeps failing is tried twice, not for ever.
 */
export function LoadMoreSentinel({ hasMore, loading, loadingMore, onLoadMore }: LoadMoreSentinelProps) {
  const t = useI18n((s) => s.t);
  const element = useRef<HTMLDivElement>(null);
  const running = useRef(false);
  const [ownLoad, setOwnLoad] = useState(false);
  // A load was wanted during the current busy spell: look again at its end.
  const lookAfter = useRef(false);
  // The next report of the window answers such a look.
  const looking = useRef(false);
  const [looks, setLooks] = useState(0);
  const latest = useRef({ hasMore, loading, loadingMore, onLoadMore });
  latest.current = { hasMore, loading, loadingMore, onLoadMore };
  const [trigger] = useState(() => (fromLook = false) => {
    const now = latest.current;
    if (!now.hasMore) return;
    if (now.loading || now.loadingMore || running.current) {
      lookAfter.current = true;
      return;
    }
    if (!fromLook) lookAfter.current = true;
    running.current = true;
    setOwnLoad(true);
    Promise.resolve()
      .then(() => now.onLoadMore())
      .catch((error) => console.error("Loading more failed:", error))
      .finally(() => {
        running.current = false;
        setOwnLoad(false);
      });
  });

  const busy = loading || loadingMore || ownLoad;
  useEffect(() => {
    if (busy || !lookAfter.current) return;
    lookAfter.current = false;
    looking.current = true;
    setLooks((n) => n + 1);
  }, [busy]);

  // A new observer reports at once whether the row is in view.
  useEffect(() => {
    const target = element.current;
    if (!hasMore || !target) return;
    const observer = new IntersectionObserver(
      (entries) => {
        const fromLook = looking.current;
        looking.current = false;
        if (entries.some((entry) => entry.isIntersecting)) trigger(fromLook);
      },
      { rootMargin: `${LOAD_MORE_MARGIN_PX}px 0px ${LOAD_MORE_MARGIN_PX}px 0px` },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [hasMore, looks, trigger]);

  if (!hasMore) return null;
  return (
    <div ref={element} className="plx-load-more-sentinel">
      <LoadMoreRow
        loading={loading || loadingMore}
        label={t("common.loadMore")}
        loadingLabel={t("common.loading")}
        onClick={() => trigger()}
      />
    </div>
  );
}
