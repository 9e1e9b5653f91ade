import type { Components } from "hast-util-to-jsx-runtime";
import {
  memo,
  startTransition,
  useEffect,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type AnchorHTMLAttributes,
  type MouseEvent,
} from "react";
import { flushSync } from "react-dom";
import { invoke } from "../../bridge";
import { useI18n } from "../../i18n";
import {
  FIRST_SCREEN_WEIGHT,
  openDocument,
  partsCover,
  partsCovering as covering,
  STEP_WEIGHT,
  stepEnd,
  warmParser,
  type DocumentFeed,
} from "./document-feed";
import { whenIdle } from "./idle";
import { findFragmentTarget, isOpenerAddress, treeHoldsFragmentTarget } from "./link-target";
import { LocalImage } from "./LocalImage";
import { PartsView } from "./PartsView";
import { PLAIN_TEXT_BYTES } from "./plain-text";

export interface MarkdownBodyProps {
  /** The document text, front matter included. */
  content: string;
  /** Repository-relative (or absolute) path of the document, for its relative images. */
  filePath?: string;
  /** Render the whole document (printing, searching) instead of a window of it. */
  complete?: boolean;
}

/**
 * Characters of a window: the reader draws this much of a document, and the
 * next window when the end of what it drew comes near the view.
 */
export const WINDOW_CHARACTERS = 64 * 1024;
/** How far below the view the end of a window starts the next one (pixels). */
const NEXT_WINDOW_MARGIN = 1200;

interface View {
  feed: DocumentFeed;
  /** Parts drawn. */
  shown: number;
  /** Characters asked for: a window more each time the end comes near. */
  wanted: number;
}

/** The first part, from `from` on, that holds the target of an in-document link; -1 when none does. */
function partHolding(feed: DocumentFeed, href: string, from: number): number {
  for (let i = from; i < feed.available(); i++) if (treeHoldsFragmentTarget(feed.part(i).tree, href)) return i;
  return -1;
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    if (/(auto|scroll|overlay)/.test(getComputedStyle(node).overflowY)) return node;
  }
  return null;
}

interface PendingLink {
  feed: DocumentFeed;
  href: string;
  container: ParentNode;
  /** Parts already searched. */
  searched: number;
  /** The part that holds the target (-1 until it is found). */
  found: number;
}

/**
 * The Markdown renderer of the document views: front matter removed, plain
 * paragraph indentation kept, GitHub Flavored Markdown, raw HTML shown as
 * text, unsafe addresses emptied, headings with ids. A document shows its
 * first screen at once and the rest of a window in steps while the page is
 * idle; the next window comes when the end of the drawn part nears the view.
 * Short documents are parsed in the page, long ones by the parsing thread
 * (a newer text drops the older one's parsing), and documents above
 * `PLAIN_TEXT_BYTES` are shown as plain text with a line saying so. Renders
 * again only when its text or path changes.
 */
export const MarkdownBody = memo(function MarkdownBody({ content, filePath, complete = false }: MarkdownBodyProps) {
  const t = useI18n((s) => s.t);
  const feed = useMemo(() => openDocument(content), [content]);
  const [, arrived] = useReducer((n: number) => n + 1, 0);
  const [view, setView] = useState<View | null>(null);
  const current: View = view?.feed === feed ? view : { feed, shown: 0, wanted: WINDOW_CHARACTERS };
  const available = feed.available();
  const everything = complete || current.wanted === Infinity;
  const target = everything ? available : Math.min(available, covering(feed, current.wanted));
  // The first screen at once (in the page: parsed now). A page-parsed
  // document asked for whole is short enough to draw whole at once.
  const firstScreen = complete && feed.kind === "page" ? available : covering(feed, FIRST_SCREEN_WEIGHT, "weight");
  // A newer text of the same document parsed in the page (typing in the
  // split preview, a reload after a change) is drawn at once as far as the
  // older one was, so that the view keeps its height instead of falling back
  // to the first screen at every key.
  const drawn = useRef<{ feed: DocumentFeed; shown: number; path?: string } | null>(null);
  const previous = drawn.current;
  const kept = !previous
    ? 0
    : previous.feed === feed
      ? previous.shown
      : previous.path === filePath && feed.kind === "page"
        ? previous.shown
        : 0;
  const shown = Math.min(available, Math.max(current.shown, firstScreen, kept));

  useEffect(() => feed.start(() => startTransition(arrived)), [feed]);
  useEffect(() => feed.want(everything ? Infinity : current.wanted + WINDOW_CHARACTERS), [feed, everything, current.wanted]);
  useEffect(() => whenIdle(warmParser), []);

  // Until a newer text has its first parts, the older one stays in view
  // (typing in the split preview does not blank it).
  const display =
    shown === 0 && !feed.done() && previous && previous.feed !== feed ? previous : { feed, shown, path: filePath };
  useLayoutEffect(() => {
    drawn.current = display;
  });

  // The rest of the window, a step at a time while the page is idle; each
  // step is an interruptible render.
  useEffect(() => {
    if (shown >= target) return undefined;
    return whenIdle((timeLeft) => {
      const next = stepEnd(feed, shown, target, STEP_WEIGHT, timeLeft);
      startTransition(() => setView({ feed, shown: next, wanted: current.wanted }));
    });
  }, [feed, shown, target, current.wanted]);

  // The next window when the end of the drawn part comes near the view.
  const sentinel = useRef<HTMLDivElement>(null);
  const more = shown < available || !feed.done();
  // Only a window drawn whole may ask for the next: while its parts are still
  // on their way, the end of the drawn part sits near the view and would ask
  // for window after window before the first had come.
  const caughtUp = shown >= target && !everything && (feed.done() || partsCover(feed, current.wanted));
  useEffect(() => {
    const end = sentinel.current;
    if (!more || !caughtUp || !end) return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        startTransition(() => setView({ feed, shown, wanted: current.wanted + WINDOW_CHARACTERS }));
      },
      { root: scrollParent(end), rootMargin: `${NEXT_WINDOW_MARGIN}px 0px` },
    );
    observer.observe(end);
    return () => observer.disconnect();
  }, [feed, more, caughtUp, shown, current.wanted]);

  // An in-document link whose target is in a part not drawn yet: the parts up
  // to it are drawn a step at a time (asked for first when they have not
  // come yet), then the target is scrolled to.
  const pendingLink = useRef<PendingLink | null>(null);
  const latest = useRef({ feed, shown });
  useLayoutEffect(() => {
    latest.current = { feed, shown };
  });
  useEffect(() => {
    const pending = pendingLink.current;
    if (!pending) return;
    if (pending.feed !== feed) {
      pendingLink.current = null;
      return;
    }
    if (pending.found < 0) {
      pending.found = partHolding(feed, pending.href, pending.searched);
      pending.searched = available;
      if (pending.found < 0) {
        if (feed.done()) pendingLink.current = null;
        else feed.want(Infinity);
        return;
      }
    }
    if (shown > pending.found) {
      pendingLink.current = null;
      findFragmentTarget(pending.container, pending.href)?.scrollIntoView({ behavior: "smooth", block: "start" });
      return;
    }
    let needed = 0;
    for (let i = 0; i <= pending.found; i++) needed += feed.length(i);
    if (current.wanted < needed) setView({ feed, shown, wanted: needed });
  });

  const components = useMemo<Components>(() => {
    const followLink = (event: MouseEvent<HTMLAnchorElement>) => {
      const href = event.currentTarget.getAttribute("href") ?? "";
      // A document's link never navigates the window: it scrolls, or it goes
      // to the system's handler, or it does nothing.
      event.preventDefault();
      if (href.startsWith("#")) {
        const container = event.currentTarget.closest(".markdown-body") ?? document;
        let target = findFragmentTarget(container, href);
        const { feed: now, shown: count } = latest.current;
        if (!target && now.kind === "page") {
          // A short document: the rest is drawn at once.
          flushSync(() => setView({ feed: now, shown: now.available(), wanted: Infinity }));
          target = findFragmentTarget(container, href);
        } else if (!target) {
          pendingLink.current = { feed: now, href, container, searched: count, found: -1 };
          arrived();
        }
        target?.scrollIntoView({ behavior: "smooth", block: "start" });
      } else if (isOpenerAddress(href)) {
        invoke("plugin:opener|open_url", { url: href }).catch((error) => console.error("Opening a link failed:", error));
      }
    };
    return {
      a: ({ node: _node, ...props }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown }) => (
        <a {...props} className="plx-markdown-link" onClick={followLink} />
      ),
      img: ({ node: _node, ...props }) => <LocalImage {...props} documentPath={filePath} />,
    };
  }, [filePath]);

  const parts = Array.from({ length: display.shown }, (_, i) => display.feed.part(i));
  return (
    <>
      {display.feed.kind === "plain" ? (
        <p className="plx-plain-text-notice" role="note">
          {t("common.plainTextLarge", `${PLAIN_TEXT_BYTES / (1024 * 1024)} MB`)}
        </p>
      ) : null}
      <PartsView parts={parts} count={display.shown} components={components} />
      {more ? (
        <div
          ref={sentinel}
          className="plx-markdown-more"
          aria-hidden="true"
          data-penlore-render="partial"
          data-penlore-parser={feed.kind}
        />
      ) : null}
    </>
  );
});
