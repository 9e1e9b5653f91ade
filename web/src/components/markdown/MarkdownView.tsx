import { useEffect, useRef, useState } from "react";
import { matchesAccelerator, reachesShortcuts, useShortcuts } from "../services";
import { FindBar } from "./FindBar";
import { MarkdownBody, type MarkdownBodyProps } from "./MarkdownBody";

/**
 * The read-only view of a document in a detail pane: the find bar (opened
 * with the find shortcut, also from a text field that leaves it to the
 * application) over the rendered document. Only a reader that is on screen
 * answers the shortcut, so the readers of hidden pages stay closed.
 */
export function MarkdownView({ content, filePath }: Omit<MarkdownBodyProps, "complete">) {
  const shortcuts = useShortcuts();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const container = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const findKey = useRef(shortcuts.find_in_document);
  findKey.current = shortcuts.find_in_document;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !reachesShortcuts(event) || !matchesAccelerator(event, findKey.current)) return;
      if (!container.current || container.current.getClientRects().length === 0) return;
      event.preventDefault();
      setOpen(true);
      setTimeout(() => input.current?.focus(), 0);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div ref={container} className="markdown-body plx-markdown-view">
      {open ? (
        <FindBar
          ref={input}
          query={query}
          onQueryChange={setQuery}
          onHide={() => setOpen(false)}
          onClose={() => {
            setOpen(false);
            setQuery("");
          }}
        />
      ) : null}
      {/* A search covers the whole document: the open bar has every part rendered. */}
      <MarkdownBody content={content} filePath={filePath} complete={open} />
    </div>
  );
}
