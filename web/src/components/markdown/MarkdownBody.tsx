import type { Root } from "hast";
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import {
  memo,
  startTransition,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type AnchorHTMLAttributes,
  type MouseEvent,
} from "react";
import { flushSync } from "react-dom";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { invoke } from "../../bridge";
import { findFragmentTarget, isOpenerAddress } from "./link-target";
import { LocalImage } from "./LocalImage";
import { whenIdle } from "./idle";
import { MarkdownDocument } from "./markdown-document";
import { prepareMarkdown } from "./prepare";

export interface MarkdownBodyProps {
  /** The document text, front matter included. */
  content: string;
  /** Repository-relative (or absolute) path of the document, for its relative images. */
  filePath?: string;
  /** Render the whole document at once (printing, searching) instead of its first screen first. */
  complete?: boolean;
}

/** Characters rendered before the first paint: more than a tall window shows. */
export const FIRST_SCREEN_CHARACTERS = 12_000;

function followLink(event: MouseEvent<HTMLAnchorElement>, completeNow: () => void): void {
  const href = event.currentTarget.getAttribute("href") ?? "";
  // A document's link never navigates the window: it scrolls, or it goes to
  // the system's handler, or it does nothing.
  event.preventDefault();
  if (href.startsWith("#")) {
    const container = event.currentTarget.closest(".markdown-body") ?? document;
    let target = findFragmentTarget(container, href);
    if (!target) {
      // The target may be in a part not shown yet.
      completeNow();
      target = findFragmentTarget(container, href);
    }
    target?.scrollIntoView({ behavior: "smooth", block: "start" });
  } else if (isOpenerAddress(href)) {
    invoke("plugin:opener|open_url", { url: href }).catch((error) => console.error("Opening a link failed:", error));
  }
}

const MarkdownPart = memo(function MarkdownPart({ tree, components }: { tree: Root; components: Components }) {
  return toJsxRuntime(tree, { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true });
});

interface Progress {
  doc: MarkdownDocument;
  shown: number;
}

/**
 * The Markdown renderer of the document views: front matter removed, plain
 * paragraph indentation kept, GitHub Flavored Markdown, raw HTML shown as
 * text, unsafe addresses emptied, headings with ids. A long document shows its
 * first screen at once and the rest part by part while the window is idle.
 * Renders again only when its text or path changes.
 */
export const MarkdownBody = memo(function MarkdownBody({ content, filePath, complete = false }: MarkdownBodyProps) {
  const doc = useMemo(() => new MarkdownDocument(prepareMarkdown(content)), [content]);
  const [progress, setProgress] = useState<Progress | null>(null);
  const firstScreen = useMemo(() => doc.partsCovering(FIRST_SCREEN_CHARACTERS), [doc]);
  const shown = complete ? doc.partCount : Math.max(firstScreen, progress?.doc === doc ? progress.shown : 0);

  const latest = useRef({ doc, shown });
  useLayoutEffect(() => {
    latest.current = { doc, shown };
  });
  const components = useMemo<Components>(() => {
    const showAll = () => {
      const { doc: now, shown: count } = latest.current;
      if (count < now.partCount) flushSync(() => setProgress({ doc: now, shown: now.partCount }));
    };
    return {
      a: ({ node: _node, ...props }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown }) => (
        <a {...props} className="plx-markdown-link" onClick={(e) => followLink(e, showAll)} />
      ),
      img: ({ node: _node, ...props }) => <LocalImage {...props} documentPath={filePath} />,
    };
  }, [filePath]);

  useEffect(() => {
    if (complete) {
      // Keep everything once shown (closing the find bar must not take parts away).
      if (progress?.doc !== doc || progress.shown < doc.partCount) setProgress({ doc, shown: doc.partCount });
      return undefined;
    }
    if (shown >= doc.partCount) return undefined;
    // Make the next parts while the window has nothing else to do, then show them.
    return whenIdle((timeLeft) => {
      let next = shown;
      do doc.part(next++);
      while (next < doc.partCount && timeLeft() > 0);
      startTransition(() => setProgress({ doc, shown: next }));
    });
  }, [doc, shown, complete, progress]);

  const parts = [];
  for (let i = 0; i < shown; i++) parts.push(<MarkdownPart key={i} tree={doc.part(i)} components={components} />);
  return <>{parts}</>;
});
