import type { DocumentDetail } from "./useDocumentDetailState";
import { useFilesChangedRefresh } from "./useFilesChangedRefresh";
import { useListKeyboardNavigation } from "./useListKeyboardNavigation";
import { useFileListNavigation, type ListNavigation } from "./useListNavigation";
import type { PagedFileList } from "./usePagedFileList";

export interface FileListReaderOptions<T extends { path: string }> {
  /** The page is shown: the keys work and the folder's changes are followed. */
  active: boolean;
  /** The repository folder the list shows. */
  folder: string;
  list: PagedFileList<T>;
  detail: DocumentDetail;
  /** With nothing open, ArrowUp opens the last row and ArrowDown the first. */
  selectFromEmpty?: boolean;
  /** Lets an arrow key typed into a field through. */
  allowFromEditable?: (event: KeyboardEvent) => boolean;
}

/**
 * A paged file list beside the reader of its open document: the list is read
 * again after changes in its folder while the page is shown, and ArrowUp and
 * ArrowDown open the previous and the next row (past the last loaded row the
 * next page is loaded and its first row opened).
 */
export function useFileListReader<T extends { path: string }>(options: FileListReaderOptions<T>): ListNavigation {
  const { active, folder, list, detail } = options;
  useFilesChangedRefresh([folder], () => void list.loadFiles(), { active });
  const nav = useFileListNavigation({
    items: list.files,
    selectedKey: detail.selectedFile,
    openFile: detail.openFile,
    hasMore: list.hasMore,
    loadingMore: list.loadingMore,
    loadMore: list.loadMore,
    selectFromEmpty: options.selectFromEmpty,
  });
  useListKeyboardNavigation({ active, previous: nav.previous, next: nav.next, allowFromEditable: options.allowFromEditable });
  return nav;
}
