import { formatRelativeTime } from "../../i18n";
import { FileListItem, type FileListItemProps } from "../controls/FileListItem";
import type { DocumentDetail } from "./useDocumentDetailState";
import type { PagedFileList } from "./usePagedFileList";

export interface PagedFileRowProps extends Omit<FileListItemProps, "subtitle" | "active" | "onClick" | "rowRef"> {
  entry: { path: string; modified: string };
  list: Pick<PagedFileList<{ path: string }>, "registerRow">;
  detail: Pick<DocumentDetail, "selectedFile" | "openFile">;
}

/**
 * A row of a paged file list beside its reader: the file's age under its
 * title, marked while its document is open, opened by a click, and known to
 * the list so that an opened row scrolls into view.
 */
export function PagedFileRow({ entry, list, detail, ...item }: PagedFileRowProps) {
  return (
    <FileListItem
      {...item}
      subtitle={formatRelativeTime(entry.modified)}
      active={entry.path === detail.selectedFile}
      onClick={() => void detail.openFile(entry.path)}
      rowRef={(el) => list.registerRow(entry.path, el)}
    />
  );
}
