import type { ReactNode, Ref } from "react";

interface Children {
  children?: ReactNode;
}

/** The column of a list side: pane header on top, `ListPaneBody` below; only the body scrolls. */
export function ListPaneSurface({ children }: Children) {
  return <div className="plx-list-pane-surface">{children}</div>;
}

export interface ListPaneBodyProps extends Children {
  /** The scrolling element, for pages that keep the scroll position across a reload. */
  bodyRef?: Ref<HTMLDivElement>;
}

/** The scrolling part of a list side. */
export function ListPaneBody({ children, bodyRef }: ListPaneBodyProps) {
  return (
    <div className="plx-list-pane-body" ref={bodyRef}>
      {children}
    </div>
  );
}

/** The column of a detail side: document toolbar on top, body below. */
export function DetailPane({ children }: Children) {
  return <div className="plx-detail-pane">{children}</div>;
}

export interface DetailScrollProps extends Children {
  /** Lets the user select the text (elsewhere the window's text is not selectable). */
  selectable?: boolean;
}

/** The scrolling body of a detail side, with the detail's inner spacing. */
export function DetailScroll({ children, selectable = false }: DetailScrollProps) {
  return (
    <div className={`plx-detail-scroll${selectable ? " plx-selectable" : ""}`}>
      <div className="plx-detail-surface">{children}</div>
    </div>
  );
}

export interface PageFrameProps extends Children {
  /** Keeps a stable scroll-bar gutter. */
  scroll?: boolean;
  /** Stacks the content vertically. */
  column?: boolean;
}

/** The frame of a page, filling the main area. */
export function PageFrame({ children, scroll = false, column = false }: PageFrameProps) {
  const classes = ["plx-page-frame"];
  if (scroll) classes.push("plx-page-scroll");
  return (
    <div className={classes.join(" ")} data-column={column ? "true" : "false"}>
      {children}
    </div>
  );
}
