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
 */
export function LoadMoreSentinel({ hasMore, loading, loadingMore, onLoadMore }: LoadMoreSentinelProps) {
  const t = useI18n((s) => s.t);
  const element = useRef<HTMLDivElement>(null);
  const running = useRef(false);
  const latest = useRef({ hasMore, loading, loadingMore, onLoadMore });
  latest.current = { hasMore, loading, loadingMore, onLoadMore };
  const [trigger] = useState(() => () => {
    const now = latest.current;
    if (!now.hasMore || now.loading || now.loadingMore || running.current) return;
    running.current = true;
    Promise.resolve()
      .then(() => now.onLoadMore())
      .catch((error) => console.error("Loading more failed:", error))
      .finally(() => {
        running.current = false;
      });
  });

  useEffect(() => {
    const target = element.current;
    if (!hasMore || !target) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) trigger();
      },
      { rootMargin: `${LOAD_MORE_MARGIN_PX}px 0px ${LOAD_MORE_MARGIN_PX}px 0px` },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [hasMore, trigger]);

  if (!hasMore) return null;
  const busy = loading || loadingMore;
  return (
    <div ref={element} className="plx-load-more-sentinel">
      <LoadMoreRow loading={busy} label={t("common.loadMore")} loadingLabel={t("common.loading")} onClick={trigger} />
    </div>
  );
}
