import { memo, useMemo, type AnchorHTMLAttributes, type MouseEvent } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { invoke } from "../../bridge";
import { rehypeHeadingIds } from "./heading-ids";
import { findFragmentTarget, isOpenerAddress } from "./link-target";
import { LocalImage } from "./LocalImage";
import { prepareMarkdown } from "./prepare";

export interface MarkdownBodyProps {
  /** The document text, front matter included. */
  content: string;
  /** Repository-relative (or absolute) path of the document, for its relative images. */
  filePath?: string;
}

function onLinkClick(event: MouseEvent<HTMLAnchorElement>): void {
  const href = event.currentTarget.getAttribute("href") ?? "";
  // A document's link never navigates the window: it scrolls, or it goes to
  // the system's handler, or it does nothing.
  event.preventDefault();
  if (href.startsWith("#")) {
    const container = event.currentTarget.closest(".markdown-body") ?? document;
    findFragmentTarget(container, href)?.scrollIntoView({ behavior: "smooth", block: "start" });
  } else if (isOpenerAddress(href)) {
    invoke("plugin:opener|open_url", { url: href }).catch((error) => console.error("Opening a link failed:", error));
  }
}

function MarkdownLink({ node: _node, ...props }: AnchorHTMLAttributes<HTMLAnchorElement> & { node?: unknown }) {
  return <a {...props} className="plx-markdown-link" onClick={onLinkClick} />;
}

const remarkPlugins = [remarkGfm];
const rehypePlugins = [rehypeHeadingIds];

/**
 * The Markdown renderer of the document views: front matter removed, plain
 * paragraph indentation kept, GitHub Flavored Markdown, raw HTML shown as
 * text, unsafe addresses emptied, headings with ids. Renders again only when
 * its text or path changes.
 */
export const MarkdownBody = memo(function MarkdownBody({ content, filePath }: MarkdownBodyProps) {
  const prepared = useMemo(() => prepareMarkdown(content), [content]);
  const components = useMemo<Components>(
    () => ({
      a: MarkdownLink,
      img: ({ node: _node, ...props }) => <LocalImage {...props} documentPath={filePath} />,
    }),
    [filePath],
  );
  return (
    <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
      {prepared}
    </Markdown>
  );
});
