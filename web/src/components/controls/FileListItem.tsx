import type { LucideIcon } from "lucide-react";
import type { ReactNode, Ref } from "react";
import { Icon } from "../Icon";

export interface FileListItemProps {
  title: ReactNode;
  subtitle?: ReactNode;
  /** Elements after the subtitle (badges, counts). */
  meta?: ReactNode;
  preview?: ReactNode;
  /** Above the title row: a picture (an image row's thumbnail). */
  media?: ReactNode;
  icon?: LucideIcon;
  active?: boolean;
  onClick?: () => void;
  /** The row element, for scrolling the selected row into view (`registerRow`). */
  rowRef?: Ref<HTMLButtonElement>;
}

/**
 * One row of a file list: a title row, a meta row when `subtitle` or `meta`
 * is given, and a preview line when given. The active row is marked.
 */
export function FileListItem({ title, subtitle, meta, preview, media, icon, active = false, onClick, rowRef }: FileListItemProps) {
  return (
    <button
      type="button"
      ref={rowRef}
      className="plx-list-item plx-file-list-item"
      data-active={active ? "true" : "false"}
      onClick={onClick}
    >
      {media}
      <span className="plx-file-list-title-row">
        {icon ? <Icon icon={icon} size="sm" tone="muted" /> : null}
        <span className="plx-file-list-title">{title}</span>
      </span>
      {subtitle || meta ? (
        <span className="plx-file-list-meta">
          {subtitle ? <span className="plx-file-list-subtitle">{subtitle}</span> : null}
          {meta}
        </span>
      ) : null}
      {preview ? <span className="plx-file-list-preview">{preview}</span> : null}
    </button>
  );
}

export interface LoadMoreRowProps {
  loading?: boolean;
  label: ReactNode;
  loadingLabel: ReactNode;
  onClick?: () => void;
}

/** The last row of a list while more rows exist; disabled while a page loads. */
export function LoadMoreRow({ loading = false, label, loadingLabel, onClick }: LoadMoreRowProps) {
  return (
    <button type="button" className="plx-load-more-row" disabled={loading} onClick={onClick}>
      {loading ? loadingLabel : label}
    </button>
  );
}
