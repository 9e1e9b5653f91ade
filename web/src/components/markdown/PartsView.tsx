import type { Element, Root } from "hast";
import { toJsxRuntime, type Components } from "hast-util-to-jsx-runtime";
import {
  createContext,
  createElement,
  memo,
  useCallback,
  useContext,
  useMemo,
  useState,
  type ReactNode,
  type Ref,
} from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Continues } from "./blocks";
import type { RenderPart } from "./markdown-document";
import { measureTable, sameTableLayout, tableChunkStarts, type TableLayout } from "./table-chunks";

// The parts of a document as elements. A part that continues a table or a
// paragraph goes into the element that the part before it ends with, so that
// a long paragraph stays one paragraph and a table one table, up to a few
// dozen rows: a longer one goes on in tables of its own below it that take
// its column widths (see table-chunks.ts). Every part renders again only when
// it changes.

const MarkdownPart = memo(function MarkdownPart({ tree, components }: { tree: Root; components: Components }) {
  return toJsxRuntime(tree, { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true });
});

/** The element that continuing parts extend, inside the continued block. */
const EXTENDED: Record<Continues, string> = { table: "tbody", paragraph: "p" };

// The continuing parts' elements, handed to the extended element. (A context,
// so that the extended element keeps its identity while parts arrive: a new
// component type would make the whole table anew.)
const Tail = createContext<ReactNode>(null);

const extendedElements = Object.fromEntries(
  Object.values(EXTENDED).map((tag) => [
    tag,
    function Extended({ node: _node, children, ...props }: { node?: unknown; children?: ReactNode }) {
      return createElement(tag, props, children, useContext(Tail));
    },
  ]),
);

interface Group {
  first: number;
  head: RenderPart;
  more: RenderPart[];
}

function groupsOf(parts: readonly RenderPart[], count: number): Group[] {
  const groups: Group[] = [];
  for (let i = 0; i < count; i++) {
    const part = parts[i];
    const open = groups[groups.length - 1];
    if (part.continues && open) open.more.push(part);
    else groups.push({ first: i, head: part, more: [] });
  }
  return groups;
}

function lastElementIndex(tree: Root): number {
  for (let i = tree.children.length - 1; i >= 0; i--) if (tree.children[i].type === "element") return i;
  return -1;
}

/** The blocks of `head` before its last element, and that element, the one that continuing parts extend. */
function splitHead(head: Root): [Root, Root] {
  const at = lastElementIndex(head);
  return [
    { type: "root", children: head.children.slice(0, at) },
    { type: "root", children: [head.children[at] as Element] },
  ];
}

const ContinuedParagraph = memo(function ContinuedParagraph({
  head,
  more,
  components,
}: {
  head: Root;
  more: RenderPart[];
  components: Components;
}) {
  const [before, block] = useMemo(() => splitHead(head), [head]);
  const extended = useMemo<Components>(() => ({ ...components, p: extendedElements.p }), [components]);
  const tail = more.map((part, i) => <MarkdownPart key={i} tree={part.tree} components={components} />);
  return (
    <>
      <MarkdownPart tree={before} components={components} />
      <Tail.Provider value={tail}>
        <MarkdownPart tree={block} components={extended} />
      </Tail.Provider>
    </>
  );
});

// The first chunk's table element, measured while it is in the page.
const HeadTable = createContext<{ ref: Ref<HTMLTableElement>; chunked: boolean }>({ ref: null, chunked: false });

function HeadTableElement({ node: _node, className, ...props }: { node?: unknown; className?: string; children?: ReactNode }) {
  const { ref, chunked } = useContext(HeadTable);
  const classes = [className, chunked ? "plx-table-chunked" : null].filter(Boolean).join(" ");
  return <table ref={ref} className={classes || undefined} {...props} />;
}

/** The first chunk's layout, measured when it is drawn and again whenever its size changes. */
function useTableLayout(): [Ref<HTMLTableElement>, TableLayout | null] {
  const [layout, setLayout] = useState<TableLayout | null>(null);
  const ref = useCallback((table: HTMLTableElement | null) => {
    if (!table) return undefined;
    const update = () => {
      const next = measureTable(table);
      if (next) setLayout((previous) => (sameTableLayout(previous, next) ? previous : next));
    };
    // At once, so that the chunks drawn with the head are never shown unaligned.
    update();
    if (typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(update);
    observer.observe(table);
    return () => observer.disconnect();
  }, []);
  return [ref, layout];
}

const samePartList = (a: { parts: readonly RenderPart[] }, b: { parts: readonly RenderPart[] }) =>
  a.parts.length === b.parts.length && a.parts.every((part, i) => part === b.parts[i]);

/** Rows of a long table after its first chunk: a table of its own with the first chunk's width and column widths. */
const TableChunk = memo(
  function TableChunk({
    parts,
    layout,
    last,
    components,
  }: {
    parts: readonly RenderPart[];
    layout: TableLayout | null;
    last: boolean;
    components: Components;
  }) {
    return (
      <table
        className={last ? "plx-table-chunk plx-table-chunk-last" : "plx-table-chunk"}
        style={layout ? { width: layout.width, tableLayout: "fixed" } : undefined}
      >
        {layout ? (
          <colgroup>
            {layout.columns.map((width, i) => (
              <col key={i} style={{ width }} />
            ))}
          </colgroup>
        ) : null}
        <tbody>
          {parts.map((part, i) => (
            <MarkdownPart key={i} tree={part.tree} components={components} />
          ))}
        </tbody>
      </table>
    );
  },
  (a, b) => samePartList(a, b) && a.layout === b.layout && a.last === b.last && a.components === b.components,
);

const ContinuedTable = memo(function ContinuedTable({
  head,
  more,
  components,
}: {
  head: RenderPart;
  more: RenderPart[];
  components: Components;
}) {
  const [before, block] = useMemo(() => splitHead(head.tree), [head]);
  const [ref, layout] = useTableLayout();
  const extended = useMemo<Components>(
    () => ({ ...components, tbody: extendedElements.tbody, table: HeadTableElement }),
    [components],
  );
  // Chunk starts as indexes into `more` (the head part is index -1).
  const starts = tableChunkStarts([head.weight, ...more.map((part) => part.weight)]).map((i) => i - 1);
  const ends = [...starts.slice(1), more.length];
  const tail = more.slice(0, ends[0]).map((part, i) => <MarkdownPart key={i} tree={part.tree} components={components} />);
  const chunked = starts.length > 1;
  const headTable = useMemo(() => ({ ref, chunked }), [ref, chunked]);
  return (
    <>
      <MarkdownPart tree={before} components={components} />
      <HeadTable.Provider value={headTable}>
        <Tail.Provider value={tail}>
          <MarkdownPart tree={block} components={extended} />
        </Tail.Provider>
      </HeadTable.Provider>
      {starts.slice(1).map((start, k) => (
        <TableChunk
          key={start}
          parts={more.slice(start, ends[k + 1])}
          layout={layout}
          last={k + 2 === starts.length}
          components={components}
        />
      ))}
    </>
  );
});

/** The first `count` parts, continuing parts inside the block they continue. */
export function PartsView({
  parts,
  count,
  components,
}: {
  parts: readonly RenderPart[];
  count: number;
  components: Components;
}) {
  return (
    <>
      {groupsOf(parts, count).map((g) =>
        g.more.length === 0 ? (
          <MarkdownPart key={g.first} tree={g.head.tree} components={components} />
        ) : g.more[0].continues === "table" ? (
          <ContinuedTable key={g.first} head={g.head} more={g.more} components={components} />
        ) : (
          <ContinuedParagraph key={g.first} head={g.head.tree} more={g.more} components={components} />
        ),
      )}
    </>
  );
}
