import type { ReactNode, Ref } from "react";
import { LoadingState } from "../controls/states";
import { ListPaneBody } from "../controls/panes";
import { LoadMoreSentinel } from "./LoadMoreSentinel";
import type { PagedFileList } from "./usePagedFileList";

export interface PagedListBodyProps {
  list: Pick<PagedFileList<{ path: string }>, "files" | "loading" | "loadingMore" | "hasMore" | "loadMore">;
  loadingText: string;
  /** Shown once a load found no rows. */
  empty: ReactNode;
  /** The rows. */
  children: ReactNode;
  /** The scrolling element. */
  bodyRef?: Ref<HTMLDivElement>;
}

/** The scrolling body of a paged list: the loading line, the empty state, the rows and "Load more". */
export function PagedListBody({ list, loadingText, empty, children, bodyRef }: PagedListBodyProps) {
  const none = list.files.length === 0;
  return (
    <ListPaneBody bodyRef={bodyRef}>
      {list.loading && none ? <LoadingState compact text={loadingText} /> : null}
      {!list.loading && none ? empty : null}
      {children}
      <LoadMoreSentinel hasMore={list.hasMore} loading={list.loading} loadingMore={list.loadingMore} onLoadMore={list.loadMore} />
    </ListPaneBody>
  );
}
