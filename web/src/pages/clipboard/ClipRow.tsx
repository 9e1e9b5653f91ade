import { Check, Copy, Trash2 } from "lucide-react";
import { memo, type KeyboardEvent, type MouseEvent } from "react";
import type { NoteEntry } from "../../bridge";
import { ClipThumbnail, fileNameOf, Icon } from "../../components";
import { sameClipRow } from "./clip-list";

/** What a row does; one stable object for all rows. */
export interface ClipRowActions {
  click: (path: string) => void;
  doubleClick: (path: string) => void;
  copy: (path: string) => void;
  remove: (path: string) => void;
  toggleSelected: (path: string) => void;
  registerRow: (path: string, element: HTMLElement | null) => void;
}

export interface ClipRowProps {
  entry: NoteEntry;
  /** The relative time of `modified`, as shown now. */
  time: string;
  /** The open clip, or a selected row in selection mode. */
  marked: boolean;
  selectionMode: boolean;
  /** Position in the selection (1, 2, ...), 0 when not selected. */
  selectionIndex: number;
  copied: boolean;
  copyLabel: string;
  deleteLabel: string;
  actions: ClipRowActions;
}

function ClipRowView({ entry, time, marked, selectionMode, selectionIndex, copied, copyLabel, deleteLabel, actions }: ClipRowProps) {
  const { path } = entry;
  const image = entry.preview_image;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    actions.click(path);
  };
  // The row's own actions do not reach the row.
  const own = (run: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    run();
  };
  return (
    <div
      role="button"
      tabIndex={0}
      ref={(element) => actions.registerRow(path, element)}
      className="plx-list-item plx-clip-row"
      data-active={marked ? "true" : "false"}
      data-selection-mode={selectionMode ? "true" : "false"}
      data-path={path}
      onClick={() => actions.click(path)}
      onDoubleClick={() => {
        if (!selectionMode) actions.doubleClick(path);
      }}
      onKeyDown={onKeyDown}
    >
      {image ? (
        <ClipThumbnail path={image} selected={marked} />
      ) : (
        <span className="plx-clip-row-text">{entry.preview || entry.name}</span>
      )}
      <span className="plx-clip-row-meta">
        <span className="plx-file-list-subtitle">{time}</span>
        {image ? <span className="plx-clip-row-name">{fileNameOf(path)}</span> : null}
        {selectionMode ? null : (
          <span className="plx-clip-row-actions">
            <button
              type="button"
              className="plx-icon-button"
              data-tone={copied ? "success" : undefined}
              title={copyLabel}
              aria-label={copyLabel}
              onClick={own(() => actions.copy(path))}
              onDoubleClick={(e) => e.stopPropagation()}
            >
              <Icon icon={copied ? Check : Copy} size="xs" tone={copied ? "success" : "current"} />
            </button>
            <button
              type="button"
              className="plx-icon-button"
              title={deleteLabel}
              aria-label={deleteLabel}
              onClick={own(() => actions.remove(path))}
              onDoubleClick={(e) => e.stopPropagation()}
            >
              <Icon icon={Trash2} size="xs" tone={marked ? "danger" : "current"} />
            </button>
          </span>
        )}
      </span>
      {selectionMode ? (
        <button
          type="button"
          className="plx-clip-select-toggle"
          data-selected={selectionIndex > 0 ? "true" : "false"}
          aria-pressed={selectionIndex > 0}
          onClick={own(() => actions.toggleSelected(path))}
        >
          {selectionIndex > 0 ? selectionIndex : null}
        </button>
      ) : null}
    </div>
  );
}

/** One clip of the history; it renders again only when what it shows changed. */
export const ClipRow = memo(
  ClipRowView,
  (a, b) =>
    sameClipRow(a.entry, b.entry) &&
    a.time === b.time &&
    a.marked === b.marked &&
    a.selectionMode === b.selectionMode &&
    a.selectionIndex === b.selectionIndex &&
    a.copied === b.copied &&
    a.copyLabel === b.copyLabel &&
    a.deleteLabel === b.deleteLabel &&
    a.actions === b.actions,
);
